// The TSPL page writer: one self-contained label block per page.
#include "tspl/tspl_writer.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <new>

#include "raster/page_loop.h"

namespace {

// Formats one command line and writes all of its characters.
template <class... Args>
void write_line(OutputSink& out, const char* format, Args... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  out.puts(line);
}

// GAP by media tracking: 0 continuous stock, 1 and 2 a 0.12 inch gap
// (inches, gap then offset); any other value sends no GAP line. Black-mark
// stock (set by the printer application only) gets BLINE, a 0.12 inch mark,
// instead.
void write_gap(OutputSink& out, int16_t mediaTracking, int16_t blackMark) {
  if (blackMark == 1) {
    out.puts("BLINE 0.120,0.000\r\n");
    return;
  }
  if (mediaTracking == 0) out.puts("GAP 0.000,0.000\r\n");
  if (mediaTracking == 1 || mediaTracking == 2) out.puts("GAP 0.120,0.000\r\n");
}

// The finishing lines of each label mode: peel-off, cutter and tear-off,
// all off but the one chosen. No label mode stated (the filters) and
// tear-off both give the filters' four lines.
struct Finishing {
  const char* peel;
  const char* cutter;
  const char* tear;
};

const Finishing& finishing(int16_t labelMode) {
  static const Finishing kTearOff = {"SET PEEL OFF\r\n", "SET CUTTER OFF\r\n", "SET TEAR ON\r\n"};
  static const Finishing kPeelOff = {"SET PEEL ON\r\n", "SET CUTTER OFF\r\n", "SET TEAR OFF\r\n"};
  static const Finishing kCutter = {"SET PEEL OFF\r\n", "SET CUTTER 1\r\n", "SET TEAR OFF\r\n"};
  static const Finishing kCutterBatch = {"SET PEEL OFF\r\n", "SET CUTTER BATCH\r\n", "SET TEAR OFF\r\n"};
  switch (labelMode) {
    case kLabelModePeelOff: return kPeelOff;
    case kLabelModeCutter: return kCutter;
    case kLabelModeCutterBatch: return kCutterBatch;
    default: return kTearOff;
  }
}

// SET RIBBON by media type: OFF direct thermal, ON thermal transfer, none when not stated.
void write_ribbon(OutputSink& out, int16_t mediaType) {
  if (mediaType == kMediaTypeDirectThermal) out.puts("SET RIBBON OFF\r\n");
  if (mediaType == kMediaTypeThermalTransfer) out.puts("SET RIBBON ON\r\n");
}

// Label size, media, speed, darkness, origin and finishing, then a clear
// of the printer's image buffer.
void write_setup(const print_doc& doc, OutputSink& out) {
  write_line(out, "SIZE %dmm,%dmm\r\n", doc.pageWidth, doc.pageHeight);
  write_gap(out, doc.mediaTracking, doc.blackMark);
  write_line(out, "SPEED %d\r\n", doc.speed);
  write_line(out, "DENSITY %d\r\n", doc.darkness);
  out.puts("DIRECTION 0,0\r\n");
  write_line(out, "REFERENCE %d,%d\r\n", doc.originX, doc.originY);
  out.puts("OFFSET 0.000\r\n");
  out.puts("SHIFT 0\r\n");
  const Finishing& lines = finishing(doc.labelMode);
  out.puts(lines.peel);
  out.puts(lines.cutter);
  out.puts("SET PARTIAL_CUTTER OFF\r\n");
  out.puts(lines.tear);
  write_ribbon(out, doc.mediaType);
  out.puts("CLS\r\n");
}

// In TSPL bitmaps a 0 bit prints a dot: complement every byte.
void invert(uint8_t* bitmap, size_t size) {
  for (size_t i = 0; i < size; ++i) bitmap[i] = uint8_t(~bitmap[i]);
}

// BITMAP x,y,width in bytes,height in dots,mode 3,length, then the zlib
// stream. False when the stream does not fit in the bitmap's own size or
// memory is short; nothing has been written then.
bool write_zlib_bitmap(const print_doc& doc, const PageImage& page, size_t size, OutputSink& out) {
  uLongf streamLength = size;
  std::unique_ptr<uint8_t[]> stream(new (std::nothrow) uint8_t[size]);
  if (!stream || compress(stream.get(), &streamLength, page.bitmap, size) != Z_OK) return false;
  write_line(out, "BITMAP %d,%d,%u,%u,3,%lu,", doc.horizontal, doc.vertical, page.bytesPerRow, page.rows,
             static_cast<unsigned long>(streamLength));
  out.write(stream.get(), streamLength);
  return true;
}

// BITMAP x,y,width in bytes,height in dots,mode 0, then the bitmap as it is.
void write_raw_bitmap(const print_doc& doc, const PageImage& page, size_t size, OutputSink& out) {
  write_line(out, "BITMAP %d,%d,%u,%u,0,", doc.horizontal, doc.vertical, page.bytesPerRow, page.rows);
  out.write(page.bitmap, size);
}

}  // namespace

// One label block: set-up, CLS, BITMAP, PRINT.
bool write_tspl_label(const print_doc& doc, PageImage& page, OutputSink& out) {
  write_setup(doc, out);
  make_page_bitmap(page);
  const size_t size = size_t(page.bytesPerRow) * page.rows;
  invert(page.bitmap, size);
  // A stream that would not fit goes out raw: the printer gets the page either way.
  if (doc.isZlib != 1 || !write_zlib_bitmap(doc, page, size, out)) write_raw_bitmap(doc, page, size, out);
  out.puts("\r\n");
  write_line(out, "PRINT 1,%u\r\n", page.numCopies);
  out.flush();
  return true;
}
