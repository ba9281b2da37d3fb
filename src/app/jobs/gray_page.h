// One page collected line by line into the gray page the writers take.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/profile.h"

namespace app {

// The largest label of any driver: 4.09 x 39 in at 600 dpi, with a few dots
// to spare (each printer's own limit is checked before, by label_job).
constexpr uint32_t kMaxWidthDots = 2460;
constexpr uint32_t kMaxLengthDots = 23420;

// A page of gray samples (255 blank, 0 darkest) and its zeroed bitmap,
// sized for the page writers (rows of bytesPerRow * 8 samples).
class GrayPage {
 public:
  // Makes a blank page of width x length dots. False, holding nothing, when
  // the size is beyond the largest label or memory is short.
  bool start(uint32_t width, uint32_t length);
  // Copies one row of 8-bit samples (0 darkest; inverted first when
  // blackIsHigh, as in a black_8 raster). Rows beyond the page are dropped.
  void put_gray_row(uint32_t y, const uint8_t* samples, uint32_t count, bool blackIsHigh);
  // Copies one row of 1-bit samples (1 = black, most significant bit first).
  void put_bitmap_row(uint32_t y, const uint8_t* bits, uint32_t count);
  // Row y's width() samples, to be written in place (y below rows()).
  uint8_t* row(uint32_t y) { return gray_.get() + size_t(y) * bytesPerRow_ * 8; }
  // The page for a writer, converted with the print mode.
  PageImage image(int mode, uint32_t copies);
  void release();
  uint32_t width() const { return width_; }
  uint32_t rows() const { return rows_; }

 private:
  std::unique_ptr<uint8_t[]> gray_;
  std::unique_ptr<uint8_t[]> bitmap_;
  uint32_t width_ = 0;
  uint32_t rows_ = 0;
  uint32_t bytesPerRow_ = 0;
};

}  // namespace app
