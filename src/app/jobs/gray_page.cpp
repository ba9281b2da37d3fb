// One page collected line by line into the gray page the writers take.
#include "app/jobs/gray_page.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace app {

// Checks the size before anything is allocated.
bool GrayPage::start(uint32_t width, uint32_t length) {
  release();
  if (width == 0 || length == 0 || width > kMaxWidthDots || length > kMaxLengthDots) return false;
  const uint32_t bytesPerRow = (width + 7) / 8;
  const size_t graySize = size_t(bytesPerRow) * 8 * length;
  gray_.reset(new (std::nothrow) uint8_t[graySize]);
  bitmap_.reset(new (std::nothrow) uint8_t[graySize / 8]);
  if (!gray_ || !bitmap_) {
    release();
    return false;
  }
  std::memset(gray_.get(), 255, graySize);
  std::memset(bitmap_.get(), 0, graySize / 8);
  width_ = width;
  rows_ = length;
  bytesPerRow_ = bytesPerRow;
  return true;
}

void GrayPage::put_gray_row(uint32_t y, const uint8_t* samples, uint32_t count, bool blackIsHigh) {
  if (!gray_ || y >= rows_) return;
  uint8_t* row = gray_.get() + size_t(y) * bytesPerRow_ * 8;
  const uint32_t n = std::min(count, width_);
  if (!blackIsHigh) {
    std::memcpy(row, samples, n);
    return;
  }
  for (uint32_t x = 0; x < n; ++x) row[x] = uint8_t(255 - samples[x]);
}

void GrayPage::put_bitmap_row(uint32_t y, const uint8_t* bits, uint32_t count) {
  if (!gray_ || y >= rows_) return;
  uint8_t* row = gray_.get() + size_t(y) * bytesPerRow_ * 8;
  const uint32_t n = std::min(count, width_);
  for (uint32_t x = 0; x < n; ++x) row[x] = (bits[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
}

PageImage GrayPage::image(int mode, uint32_t copies) {
  return PageImage{gray_.get(), bitmap_.get(), bytesPerRow_, rows_, copies, mode, false};
}

void GrayPage::release() {
  gray_.reset();
  bitmap_.reset();
  width_ = rows_ = bytesPerRow_ = 0;
}

}  // namespace app
