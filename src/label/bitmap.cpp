// The label's dots: making, painting and reading a 1-bit bitmap.
#include "label/bitmap.h"

#include <algorithm>
#include <cstdint>

namespace label {

// A blank bitmap; false when width*height is out of range (nothing allocated).
bool make_bitmap(Bitmap& bitmap, int width, int height) {
  bitmap = Bitmap{};
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return false;
  const std::size_t stride = (std::size_t(width) + 7) / 8;
  if (stride * std::size_t(height) > kMaxBitmapBytes) return false;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.stride = stride;
  bitmap.bits.assign(stride * std::size_t(height), 0);
  return true;
}

// Paints the dots first..last-1 of one row with the ink.
static void paint_span(Bitmap& bitmap, int y, int first, int last, Ink ink) {
  std::uint8_t* row = bitmap.bits.data() + std::size_t(y) * bitmap.stride;
  for (int x = first; x < last;) {
    const int bit = x % 8;
    const int count = std::min(8 - bit, last - x);
    const std::uint8_t mask = std::uint8_t((0xFF >> bit) & (0xFF << (8 - bit - count)));
    std::uint8_t& byte = row[x / 8];
    if (ink == Ink::Black) byte = std::uint8_t(byte | mask);
    else if (ink == Ink::White) byte = std::uint8_t(byte & ~mask);
    else byte = std::uint8_t(byte ^ mask);
    x += count;
  }
}

// Paints the rectangle clipped to the bitmap; any size, any sign of x and y.
void paint_rect(Bitmap& bitmap, int x, int y, int width, int height, Ink ink) {
  if (width <= 0 || height <= 0) return;
  const long long first_x = std::max<long long>(0, x), last_x = std::min<long long>(bitmap.width, (long long)x + width);
  const long long first_y = std::max<long long>(0, y), last_y = std::min<long long>(bitmap.height, (long long)y + height);
  for (long long row = first_y; row < last_y; ++row)
    if (first_x < last_x) paint_span(bitmap, int(row), int(first_x), int(last_x), ink);
}

// Paints one dot (clipped).
void paint_dot(Bitmap& bitmap, int x, int y, Ink ink) {
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return;
  paint_span(bitmap, y, x, x + 1, ink);
}

// Whether the dot at x, y is inked (false outside the bitmap).
bool dot_at(const Bitmap& bitmap, int x, int y) {
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return false;
  return (bitmap.bits[std::size_t(y) * bitmap.stride + std::size_t(x / 8)] >> (7 - x % 8)) & 1;
}

// The bitmap turned by 180 degrees (as a ^POI label leaves the printer).
void turn_half(Bitmap& bitmap) {
  Bitmap turned;
  if (!make_bitmap(turned, bitmap.width, bitmap.height)) return;
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x)
      if (dot_at(bitmap, x, y)) paint_span(turned, bitmap.height - 1 - y, bitmap.width - 1 - x, bitmap.width - x, Ink::Black);
  bitmap = std::move(turned);
}

// The bitmap mirrored left to right (^PMY).
void mirror(Bitmap& bitmap) {
  Bitmap mirrored;
  if (!make_bitmap(mirrored, bitmap.width, bitmap.height)) return;
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x)
      if (dot_at(bitmap, x, y)) paint_span(mirrored, y, bitmap.width - 1 - x, bitmap.width - x, Ink::Black);
  bitmap = std::move(mirrored);
}

// Moves every dot right by dots, a row at a time: each byte takes the bits
// of the two source bytes it straddles.
void shift_right(Bitmap& bitmap, int dots) {
  if (dots <= 0 || dots >= bitmap.width) return;
  const std::size_t bytes = std::size_t(dots / 8);
  const int bits = dots % 8;
  std::vector<std::uint8_t> row(bitmap.stride);
  for (int y = 0; y < bitmap.height; ++y) {
    std::uint8_t* line = bitmap.bits.data() + std::size_t(y) * bitmap.stride;
    for (std::size_t i = 0; i < bitmap.stride; ++i) {
      const unsigned high = i >= bytes ? line[i - bytes] : 0;
      const unsigned low = i >= bytes + 1 ? line[i - bytes - 1] : 0;
      row[i] = std::uint8_t(bits == 0 ? high : (high >> bits) | (low << (8 - bits)));
    }
    std::copy(row.begin(), row.end(), line);
    const int tail = bitmap.width % 8;  // keep the padding bits of the last byte clear
    if (tail != 0) line[bitmap.stride - 1] = std::uint8_t(line[bitmap.stride - 1] & (0xFF << (8 - tail)));
  }
}

}  // namespace label
