// A label's dots: the picture the ZPL interpreter draws, one bit per dot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace label {

// How a drawn shape meets what is already there: ^FR reverses (exclusive or).
enum class Ink { Black, White, Reverse };

// Rows top-down, packed eight dots a byte, most significant bit leftmost,
// 1 = ink. The owner is whoever made it; drawing code only borrows it.
struct Bitmap {
  int width = 0;              // dots
  int height = 0;             // dots
  std::size_t stride = 0;     // bytes per row: (width + 7) / 8
  std::vector<std::uint8_t> bits;
};

// Largest label the interpreter draws: a side of 32000 dots (ZPL's own
// bound on ^PW and ^LL) and 64 MiB of dots (a 4 x 39 in label at 24 dots/mm
// is about 7 MiB).
constexpr int kMaxBitmapSide = 32000;
constexpr std::size_t kMaxBitmapBytes = std::size_t{64} << 20;

// A blank bitmap; false when width*height is out of range (nothing allocated).
bool make_bitmap(Bitmap& bitmap, int width, int height);

// Paints the rectangle clipped to the bitmap; any size, any sign of x and y.
void paint_rect(Bitmap& bitmap, int x, int y, int width, int height, Ink ink);

// Whether the dot at x, y is inked (false outside the bitmap).
bool dot_at(const Bitmap& bitmap, int x, int y);

// Paints one dot, clipped to the bitmap.
void paint_dot(Bitmap& bitmap, int x, int y, Ink ink);

// Paints a packed row of dots (most significant bit leftmost, 1 = ink) into
// row y with its first dot at x, clipped; the row's 0 dots leave the bitmap as it is.
void paint_row(Bitmap& bitmap, int x, int y, const std::uint8_t* dots, std::size_t bytes, Ink ink);

// Turns the bitmap by 180 degrees in place.
void turn_half(Bitmap& bitmap);

// Mirrors the bitmap left to right in place.
void mirror(Bitmap& bitmap);

// Moves every dot right by dots (0 < dots < width); what leaves the bitmap is lost.
void shift_right(Bitmap& bitmap, int dots);

}  // namespace label
