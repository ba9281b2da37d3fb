// The label bitmap's three functions for the barcode tests of a tree whose
// interpreter library (and its bitmap.cpp) is not there yet: the same
// behaviour bitmap.h promises, nothing more.
#include <algorithm>
#include <cstdint>

#include "label/bitmap.h"

namespace label {

// A blank bitmap; false when width*height is out of range (nothing allocated).
bool make_bitmap(Bitmap& bitmap, int width, int height) {
  if (width <= 0 || height <= 0 || width > 32000 || height > 32000) return false;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.stride = (static_cast<std::size_t>(width) + 7) / 8;
  bitmap.bits.assign(bitmap.stride * static_cast<std::size_t>(height), 0);
  return true;
}

// Paints the rectangle clipped to the bitmap; any size, any sign of x and y.
void paint_rect(Bitmap& bitmap, int x, int y, int width, int height, Ink ink) {
  long x0 = std::max(0L, static_cast<long>(x)), y0 = std::max(0L, static_cast<long>(y));
  long x1 = std::min(static_cast<long>(bitmap.width), static_cast<long>(x) + width);
  long y1 = std::min(static_cast<long>(bitmap.height), static_cast<long>(y) + height);
  for (long row = y0; row < y1; ++row) {
    for (long col = x0; col < x1; ++col) {
      std::uint8_t& byte = bitmap.bits[static_cast<std::size_t>(row) * bitmap.stride + static_cast<std::size_t>(col) / 8];
      std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (col % 8));
      if (ink == Ink::Black) byte |= bit;
      else if (ink == Ink::White) byte &= static_cast<std::uint8_t>(~bit);
      else byte ^= bit;
    }
  }
}

// Whether the dot at x, y is inked (false outside the bitmap).
bool dot_at(const Bitmap& bitmap, int x, int y) {
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return false;
  return (bitmap.bits[static_cast<std::size_t>(y) * bitmap.stride + static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

}  // namespace label
