// One label page: 8-bit gray rows turned into the writers' dots.
#pragma once

#include <cstdint>
#include <memory>

#include "app/jobs/page_deflater.h"
#include "frame/profile.h"

namespace app {

// The largest label of any driver: 4.09 x 39 in at 600 dpi, with a few dots
// to spare (each printer's own limit is checked before, by label_job).
constexpr uint32_t kMaxWidthDots = 2460;
constexpr uint32_t kMaxLengthDots = 23420;

// How the rows of a page arrive.
enum class RowOrder {
  kWhole,     // each row written once, whole (raster lines, upright pictures):
              // turned into dots at once, no gray page kept
  kAnyOrder,  // written piece by piece, a column at a time (turned pictures):
              // the gray page is kept and turned into dots at the end
};

// A page of width x length dots and its bitmap (rows of bytesPerRow bytes,
// 1 a dot), made with the job's print mode from gray samples (255 blank,
// 0 darkest). Rows never written stay blank.
class GrayPage {
 public:
  // Makes a blank page. False, holding nothing, when the size is beyond the
  // largest label or memory is short. With deflate, the bitmap's zlib stream
  // is made beside the rows (kWhole) and comes with image().
  bool start(uint32_t width, uint32_t length, int mode, RowOrder order = RowOrder::kWhole, bool deflate = false);
  // One row of 8-bit samples (0 darkest; inverted first when blackIsHigh, as
  // in a black_8 raster). Rows beyond the page are dropped.
  void put_gray_row(uint32_t y, const uint8_t* samples, uint32_t count, bool blackIsHigh);
  // One row of 1-bit samples (1 = black, most significant bit first).
  void put_bitmap_row(uint32_t y, const uint8_t* bits, uint32_t count);
  // kWhole: one row of dots (1 = black, most significant bit first) taken as
  // they are: the dots every print mode makes of pure black and white, for a
  // picture already in dots (a drawn ZPL label), without a gray row between.
  void put_dots_row(uint32_t y, const uint8_t* bits, uint32_t count);
  // (kWhole: rows in order, each once. A row written again after a later one
  // is still printed; its page is then compressed by the writer.)
  // kWhole: a blank row of width() samples to fill and hand to put_gray_row.
  uint8_t* blank_row();
  // kAnyOrder: row y's width() samples, written in place (y below rows()).
  uint8_t* row(uint32_t y) { return gray_.get() + size_t(y) * rowSamples(); }
  // The page for a writer, its bitmap made.
  PageImage image(uint32_t copies);
  void release();
  uint32_t width() const { return width_; }
  uint32_t rows() const { return rows_; }

 private:
  size_t rowSamples() const { return size_t(bytesPerRow_) * 8; }
  void row_done(uint32_t y, const uint8_t* samples);
  std::unique_ptr<uint8_t[]> gray_;     // one row (kWhole) or the page (kAnyOrder)
  std::unique_ptr<uint8_t[]> bitmap_;
  PageDeflater deflater_;               // reads bitmap_: declared after it, so ends first
  uint32_t finalRows_ = 0;              // kWhole: rows before this one are done
  RowOrder order_ = RowOrder::kWhole;
  int mode_ = 0;
  uint32_t width_ = 0;
  uint32_t rows_ = 0;
  uint32_t bytesPerRow_ = 0;
};

}  // namespace app
