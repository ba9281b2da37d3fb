// The page loop: every raster page of the job becomes one label.
#include "raster/page_loop.h"

#include <cups/raster.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "raster/gray2bytes.h"

namespace {

// Offsets and sample indices are 32-bit signed: a page stays below 2 GiB.
constexpr uint64_t kMaxPageBytes = uint64_t{1} << 31;

// Bytes of raster read at a time when rows are read in batches.
constexpr uint32_t kStagingBytes = 64 * 1024;

struct RasterCloser {
  void operator()(cups_raster_t* raster) const { cupsRasterClose(raster); }
};
using RasterStream = std::unique_ptr<cups_raster_t, RasterCloser>;
using Buffer = std::unique_ptr<uint8_t[]>;

// A buffer of size bytes, or null when memory is short.
Buffer allocate(uint64_t size) { return Buffer(new (std::nothrow) uint8_t[size]); }

// Reads length bytes of the page, keeping the first keep of them at dest.
// Rows wider than the gray row (16-bit or multi-channel pages in the ZPL
// filter) are read whole so that the stream stays in step.
bool read_row(cups_raster_t* raster, uint8_t* dest, uint32_t keep, uint32_t length) {
  const uint32_t kept = std::min(keep, length);
  if (kept > 0 && cupsRasterReadPixels(raster, dest, kept) == 0) return false;
  uint8_t discard[4096];
  for (uint32_t left = length - kept; left > 0;) {
    uint32_t chunk = std::min<uint32_t>(left, sizeof discard);
    if (cupsRasterReadPixels(raster, discard, chunk) == 0) return false;
    left -= chunk;
  }
  return true;
}

// Rows shorter than the gray row, read many at a time: one call per row
// costs more than converting it. Each batch lands in a blank staging buffer
// before it is spread out, so a batch cut short leaves its unread rows blank
// just as reading row by row would. False at the first failed read.
bool read_rows_batched(cups_raster_t* raster, uint32_t lineBytes, uint32_t rows, uint8_t* grayPage,
                       uint64_t grayStride) {
  const uint32_t rowsPerBatch = std::max<uint32_t>(1, kStagingBytes / lineBytes);
  uint8_t staging[kStagingBytes];
  for (uint32_t row = 0; row < rows;) {
    const uint32_t batch = std::min(rowsPerBatch, rows - row);
    std::memset(staging, 255, size_t(batch) * lineBytes);
    const bool complete = cupsRasterReadPixels(raster, staging, batch * lineBytes) != 0;
    for (uint32_t i = 0; i < batch; ++i, ++row)
      std::memcpy(grayPage + row * grayStride, staging + size_t(i) * lineBytes, lineBytes);
    if (!complete) return false;
  }
  return true;
}

// Reads the rows of a page into the blank gray page, up to the first
// failed read; the rows not read stay blank.
void read_gray_rows(cups_raster_t* raster, const cups_page_header2_t& header, uint8_t* grayPage,
                    uint64_t grayStride) {
  const uint32_t lineBytes = header.cupsBytesPerLine;
  if (lineBytes == grayStride) {
    // Rows are back to back: one read gives the same bytes as row by row.
    cupsRasterReadPixels(raster, grayPage, uint32_t(grayStride * header.cupsHeight));
    return;
  }
  if (lineBytes < grayStride && lineBytes <= kStagingBytes) {
    read_rows_batched(raster, lineBytes, header.cupsHeight, grayPage, grayStride);
    return;
  }
  for (uint32_t row = 0; row < header.cupsHeight; ++row)
    if (!read_row(raster, grayPage + row * grayStride, uint32_t(grayStride), lineBytes)) return;
}

// Reads, converts and writes one page; false when it cannot be held.
bool print_page(const print_doc& doc, cups_raster_t* raster, const cups_page_header2_t& header,
                const FilterProfile& profile, OutputSink& out) {
  const PageGeometry geometry = page_geometry(profile.bitmapBasis(header), header.cupsHeight);
  if (!geometry.fits) return false;
  Buffer grayPage = allocate(geometry.graySize);
  Buffer bitmap = allocate(geometry.graySize / 8);
  if (!grayPage || !bitmap) return false;
  std::memset(grayPage.get(), 255, geometry.graySize);
  std::memset(bitmap.get(), 0, geometry.graySize / 8);
  read_gray_rows(raster, header, grayPage.get(), geometry.grayStride);

  PageImage page{grayPage.get(), bitmap.get(), uint32_t(geometry.bytesPerRow), header.cupsHeight,
                 header.NumCopies, doc.mode, false};
  return profile.writePage(doc, page, out);
}

}  // namespace

// The sizes of a page whose bitmap is basis samples wide.
PageGeometry page_geometry(uint32_t basis, uint32_t rows) {
  PageGeometry geometry{};
  geometry.bytesPerRow = (uint64_t{basis} + 7) / 8;
  geometry.grayStride = geometry.bytesPerRow * 8;
  geometry.fits = geometry.grayStride == 0 || rows < kMaxPageBytes / geometry.grayStride;
  if (geometry.fits) geometry.graySize = geometry.grayStride * rows;
  geometry.fits = geometry.fits && geometry.graySize < kMaxPageBytes;
  return geometry;
}

// Makes the page bitmap from the gray page, once.
void make_page_bitmap(PageImage& page) {
  if (page.made) return;
  Gray2Bytes(page.grayPage, page.bitmap, int(page.bytesPerRow), int(page.rows), page.mode);
  page.made = true;
}

// The page loop over the raster stream on file.
int print_bitmap(const print_doc& doc, cups_file_t* file, const FilterProfile& profile, OutputSink& out) {
  RasterStream raster(cupsRasterOpen(cupsFileNumber(file), CUPS_RASTER_READ));
  if (!raster) return 0;
  cups_page_header2_t header;
  int pageNumber = 0;
  while (cupsRasterReadHeader2(raster.get(), &header) != 0) {
    if (header.cupsHeight == 0 || header.cupsBytesPerLine == 0) break;
    ++pageNumber;
    std::fprintf(stderr, "PAGE: %d %u\n", pageNumber, header.NumCopies);
    if (profile.logPageHeader != nullptr) profile.logPageHeader(header);
    if (!print_page(doc, raster.get(), header, profile, out)) {
      std::fputs("ERROR: Unable to allocate memory\n", stderr);
      break;
    }
  }
  return 0;
}
