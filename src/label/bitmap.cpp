// The label's dots: making, painting and reading a 1-bit bitmap.
#include "label/bitmap.h"

#include <algorithm>
#include <array>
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

// Meets the ink's dots of mask with a byte of the bitmap.
static void apply_ink(std::uint8_t& byte, unsigned mask, Ink ink) {
  if (ink == Ink::Black) byte = std::uint8_t(byte | mask);
  else if (ink == Ink::White) byte = std::uint8_t(byte & ~mask);
  else byte = std::uint8_t(byte ^ mask);
}

// Paints a packed row of dots at x, y: each byte wholly inside the row is
// shifted into the two bytes it straddles; a byte over an edge goes dot by dot.
void paint_row(Bitmap& bitmap, int x, int y, const std::uint8_t* dots, std::size_t bytes, Ink ink) {
  if (y < 0 || y >= bitmap.height) return;
  std::uint8_t* row = bitmap.bits.data() + std::size_t(y) * bitmap.stride;
  for (std::size_t i = 0; i < bytes; ++i) {
    const unsigned byte = dots[i];
    if (byte == 0) continue;
    const long long at = (long long)x + (long long)i * 8;
    if (at >= bitmap.width) return;
    if (at >= 0 && at + 8 <= bitmap.width) {
      const int shift = int(at % 8);
      apply_ink(row[at / 8], byte >> shift, ink);
      if (shift != 0) apply_ink(row[at / 8 + 1], (byte << (8 - shift)) & 0xFF, ink);
      continue;
    }
    for (int bit = 0; bit < 8; ++bit)
      if ((byte >> (7 - bit)) & 1 && at + bit >= 0 && at + bit < bitmap.width) paint_dot(bitmap, int(at + bit), y, ink);
  }
}

// Whether the dot at x, y is inked (false outside the bitmap).
bool dot_at(const Bitmap& bitmap, int x, int y) {
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return false;
  return (bitmap.bits[std::size_t(y) * bitmap.stride + std::size_t(x / 8)] >> (7 - x % 8)) & 1;
}

namespace {

// The bits of a byte in reverse order.
std::uint8_t reversed_bits(std::uint8_t byte) {
  byte = std::uint8_t((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
  byte = std::uint8_t((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
  return std::uint8_t((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
}

// One row mirrored a byte at a time: the bytes reversed, each byte's bits
// reversed, then moved left by the padding bits of the last byte.
void mirror_row(const std::uint8_t* from, std::uint8_t* to, std::size_t stride, int width) {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = reversed_bits(std::uint8_t(i));
    return t;
  }();
  const int pad = int(stride * 8) - width;
  for (std::size_t i = 0; i < stride; ++i) {
    const std::uint8_t here = table[from[stride - 1 - i]];
    const std::uint8_t next = i + 1 < stride ? table[from[stride - 2 - i]] : 0;
    to[i] = pad == 0 ? here : std::uint8_t(here << pad | next >> (8 - pad));
  }
  if (pad != 0) to[stride - 1] = std::uint8_t(to[stride - 1] & (0xFF << pad));
}

}  // namespace

// The bitmap turned by 180 degrees (as a ^POI label leaves the printer):
// the rows in reverse order, each mirrored.
void turn_half(Bitmap& bitmap) {
  Bitmap turned;
  if (!make_bitmap(turned, bitmap.width, bitmap.height)) return;
  for (int y = 0; y < bitmap.height; ++y)
    mirror_row(bitmap.bits.data() + std::size_t(y) * bitmap.stride,
               turned.bits.data() + std::size_t(bitmap.height - 1 - y) * turned.stride, bitmap.stride, bitmap.width);
  bitmap = std::move(turned);
}

// The bitmap mirrored left to right (^PMY).
void mirror(Bitmap& bitmap) {
  Bitmap mirrored;
  if (!make_bitmap(mirrored, bitmap.width, bitmap.height)) return;
  for (int y = 0; y < bitmap.height; ++y)
    mirror_row(bitmap.bits.data() + std::size_t(y) * bitmap.stride,
               mirrored.bits.data() + std::size_t(y) * mirrored.stride, bitmap.stride, bitmap.width);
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
