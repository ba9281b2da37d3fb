// The ZPL page writer: one label format per page.
#include "zpl/zpl_writer.h"

#include <cstdio>
#include <cstring>

#include "frame/log.h"
#include "raster/page_loop.h"
#include "zpl/z64.h"

namespace {

// Formats one command into buffer and writes it whole.
template <size_t N, class... Args>
void write_command(OutputSink& out, char (&buffer)[N], const char* format, Args... args) {
  std::snprintf(buffer, N, format, args...);
  out.puts(buffer);
}

// ":" and the four CRC digits, most significant first, then CR LF.
void write_crc_suffix(OutputSink& out, uint16_t crc) {
  const char suffix[7] = {':', CharToHex((crc >> 12) & 15), CharToHex((crc >> 8) & 15),
                          CharToHex((crc >> 4) & 15), CharToHex(crc & 15), '\r', '\n'};
  out.write(suffix, sizeof suffix);
}

// ^MN's value: M for black marks, else N (continuous) or Y (gaps) as the
// printer application states it, else none (as the filter sends it).
const char* media_tracking(const print_doc& doc) {
  if (doc.blackMark == 1) return "M";
  if (doc.zplMediaTracking == 1) return "N";
  if (doc.zplMediaTracking == 2) return "Y";
  return "";
}

// ^MM's letter by label mode: T tear-off (also when none is stated), P
// peel-off, C cutter, R rewind.
char print_mode(const print_doc& doc) {
  switch (doc.labelMode) {
    case kLabelModePeelOff: return 'P';
    case kLabelModeCutter:
    case kLabelModeCutterBatch: return 'C';
    case kLabelModeRewind: return 'R';
    default: return 'T';
  }
}

// ^MT by media type: D direct thermal, T thermal transfer, nothing when not stated.
const char* media_type(const print_doc& doc) {
  if (doc.mediaType == kMediaTypeDirectThermal) return "^MTD";
  if (doc.mediaType == kMediaTypeThermalTransfer) return "^MTT";
  return "";
}

}  // namespace

// One label format: header, speed, darkness, field origin, Z64 graphic field, quantity.
bool write_zpl_label(const print_doc& doc, PageImage& page, OutputSink& out) {
  make_page_bitmap(page);
  const uint32_t n = page.bytesPerRow * page.rows;
  Z64Graphic graphic{};
  const bool encoded = page.zlibStream != nullptr ? EncodeZ64Stream(page.zlibStream, page.zlibLength, graphic)
                                                  : EncodeZ64(page.bitmap, n, graphic);
  if (!encoded) return false;

  char command[256] = {};
  // ^MN media tracking, ^XA format start, ^LH home, ^MM print mode, ^PW width
  // in dots, ^LS no shift, ^POI printed turned by 180 degrees, ^LL length,
  // and ^MT media type when one is stated.
  write_command(out, command, "^MN%s^XA^LH0,0^MM%c^PW%d^LS0^POI^LL%d%s\r\n", media_tracking(doc), print_mode(doc),
                doc.widthDots > 0 ? doc.widthDots : doc.pageWidth * 8,
                doc.lengthDots > 0 ? doc.lengthDots : doc.pageHeight * 8, media_type(doc));
  write_command(out, command, "^PR%d\r\n", doc.speed);
  write_command(out, command, "~SD%d\r\n", doc.darkness);
  WriteLog("cmd_str:%s", command);
  write_command(out, command, "^FO%d,%d,0\r\n", doc.horizontal, doc.vertical);
  // Byte count and field count are both the uncompressed size; the data
  // follows the last comma on the same line.
  char fieldHeader[64] = {};
  write_command(out, fieldHeader, "^GFA,%u,%u,%u,", n, n, page.bytesPerRow);
  out.puts(":Z64:");
  out.write(graphic.text.get(), graphic.length);
  write_crc_suffix(out, graphic.crc);
  write_command(out, command, "^PQ%u^XZ\r\n", page.numCopies);
  out.flush();
  return true;
}
