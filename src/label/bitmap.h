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

// A blank bitmap; false when width*height is out of range (nothing allocated).
bool make_bitmap(Bitmap& bitmap, int width, int height);

// Paints the rectangle clipped to the bitmap; any size, any sign of x and y.
void paint_rect(Bitmap& bitmap, int x, int y, int width, int height, Ink ink);

// Whether the dot at x, y is inked (false outside the bitmap).
bool dot_at(const Bitmap& bitmap, int x, int y);

}  // namespace label
