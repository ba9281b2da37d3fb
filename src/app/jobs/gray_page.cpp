// One label page: 8-bit gray rows turned into the writers' dots.
#include "app/jobs/gray_page.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "raster/gray2bytes.h"

namespace app {

// Checks the size before anything is allocated.
bool GrayPage::start(uint32_t width, uint32_t length, int mode, RowOrder order, bool deflate) {
  release();
  if (width == 0 || length == 0 || width > kMaxWidthDots || length > kMaxLengthDots) return false;
  const uint32_t bytesPerRow = (width + 7) / 8;
  const size_t bitmapSize = size_t(bytesPerRow) * length;
  const size_t graySize = size_t(bytesPerRow) * 8 * (order == RowOrder::kAnyOrder ? length : 1);
  gray_.reset(new (std::nothrow) uint8_t[graySize]);
  bitmap_.reset(new (std::nothrow) uint8_t[bitmapSize]());
  if (!gray_ || !bitmap_) {
    release();
    return false;
  }
  std::memset(gray_.get(), 255, graySize);
  order_ = order;
  mode_ = mode;
  width_ = width;
  rows_ = length;
  bytesPerRow_ = bytesPerRow;
  finalRows_ = 0;
  if (deflate && order == RowOrder::kWhole) deflater_.begin(bitmap_.get(), bitmapSize);
  return true;
}

// kWhole: row y's samples become its dots, and rows up to y are done (the
// helper may deflate them). A row written again after a later one leaves
// the stream to the writer.
void GrayPage::row_done(uint32_t y, const uint8_t* samples) {
  uint8_t* dots = bitmap_.get() + size_t(y) * bytesPerRow_;
  std::memset(dots, 0, bytesPerRow_);
  gray_row_to_dots(samples, dots, bytesPerRow_, y, mode_);
  if (y < finalRows_) {
    deflater_.abandon();
    return;
  }
  finalRows_ = y + 1;
  deflater_.advance(size_t(finalRows_) * bytesPerRow_);
}

void GrayPage::put_gray_row(uint32_t y, const uint8_t* samples, uint32_t count, bool blackIsHigh) {
  if (!gray_ || y >= rows_) return;
  uint8_t* row = order_ == RowOrder::kAnyOrder ? this->row(y) : gray_.get();
  const uint32_t n = std::min(count, width_);
  if (!blackIsHigh) {
    if (samples != row) std::memcpy(row, samples, n);  // (a row filled in blank_row is in place)
  } else {
    for (uint32_t x = 0; x < n; ++x) row[x] = uint8_t(255 - samples[x]);
  }
  std::memset(row + n, 255, width_ - n);
  if (order_ == RowOrder::kWhole) row_done(y, row);
}

void GrayPage::put_bitmap_row(uint32_t y, const uint8_t* bits, uint32_t count) {
  if (!gray_ || y >= rows_) return;
  uint8_t* row = order_ == RowOrder::kAnyOrder ? this->row(y) : gray_.get();
  const uint32_t n = std::min(count, width_);
  for (uint32_t x = 0; x < n; ++x) row[x] = (bits[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
  std::memset(row + n, 255, width_ - n);
  if (order_ == RowOrder::kWhole) row_done(y, row);
}

// The dots copied, the bits past the page's width cleared; the rows up to y
// done as row_done does.
void GrayPage::put_dots_row(uint32_t y, const uint8_t* bits, uint32_t count) {
  if (!bitmap_ || order_ != RowOrder::kWhole || y >= rows_) return;
  uint8_t* dots = bitmap_.get() + size_t(y) * bytesPerRow_;
  const uint32_t n = std::min(count, width_);
  std::memset(dots, 0, bytesPerRow_);
  std::memcpy(dots, bits, (n + 7) / 8);
  if (n % 8 != 0) dots[n / 8] = uint8_t(dots[n / 8] & (0xFF << (8 - n % 8)));
  if (y < finalRows_) {
    deflater_.abandon();
    return;
  }
  finalRows_ = y + 1;
  deflater_.advance(size_t(finalRows_) * bytesPerRow_);
}

// (Only the first width() samples are ever written: the rest stay blank.)
uint8_t* GrayPage::blank_row() {
  std::memset(gray_.get(), 255, width_);
  return gray_.get();
}

PageImage GrayPage::image(uint32_t copies) {
  if (order_ == RowOrder::kAnyOrder && gray_) {
    for (uint32_t y = 0; y < rows_; ++y)
      gray_row_to_dots(row(y), bitmap_.get() + size_t(y) * bytesPerRow_, bytesPerRow_, y, mode_);
    gray_.reset();  // made once
  }
  PageImage image{nullptr, bitmap_.get(), bytesPerRow_, rows_, copies, mode_, true};
  image.zlibStream = deflater_.finish(image.zlibLength);
  return image;
}

void GrayPage::release() {
  deflater_.abandon();
  gray_.reset();
  bitmap_.reset();
  width_ = rows_ = bytesPerRow_ = 0;
}

}  // namespace app
