// Helpers of the interpreter's tests.
#include "label_test_support.h"

#include <algorithm>

namespace label_test {

// Renders the ZPL at the given resolution.
label::RenderResult render(const std::string& zpl, double dpmm, int width, int height) {
  label::RenderOptions options;
  options.dots_per_mm = dpmm;
  options.width_dots = width;
  options.height_dots = height;
  return label::render_zpl(reinterpret_cast<const std::uint8_t*>(zpl.data()), zpl.size(), options);
}

// The picture the rectangles make, drawn in order.
label::Bitmap picture_of(int width, int height, const std::vector<Rect>& rects) {
  label::Bitmap bitmap;
  label::make_bitmap(bitmap, width, height);
  for (const Rect& r : rects)
    for (int y = std::max(0, r.y); y < std::min(height, r.y + r.height); ++y)
      for (int x = std::max(0, r.x); x < std::min(width, r.x + r.width); ++x) {
        const bool now = label::dot_at(bitmap, x, y);
        const bool ink = r.reverse ? !now : true;
        std::uint8_t& byte = bitmap.bits[std::size_t(y) * bitmap.stride + std::size_t(x / 8)];
        const std::uint8_t mask = std::uint8_t(0x80 >> (x % 8));
        byte = ink ? std::uint8_t(byte | mask) : std::uint8_t(byte & ~mask);
      }
  return bitmap;
}

// The dots as rows of '#' and '.'.
std::string show(const label::Bitmap& bitmap) {
  std::string text;
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) text.push_back(label::dot_at(bitmap, x, y) ? '#' : '.');
    text.push_back('\n');
  }
  return text;
}

// The smallest box holding every inked dot.
Box ink_box(const label::Bitmap& bitmap) {
  int left = bitmap.width, top = bitmap.height, right = -1, bottom = -1;
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x)
      if (label::dot_at(bitmap, x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  if (right < 0) return Box{};
  return Box{left, top, right - left + 1, bottom - top + 1};
}

// Paints one dot black.
static void set(label::Bitmap& bitmap, int x, int y) { label::paint_dot(bitmap, x, y, label::Ink::Black); }

// The dots inside the box as a bitmap of its own.
label::Bitmap crop(const label::Bitmap& bitmap, const Box& box) {
  label::Bitmap out;
  label::make_bitmap(out, std::max(1, box.width), std::max(1, box.height));
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x)
      if (label::dot_at(bitmap, box.x + x, box.y + y)) set(out, x, y);
  return out;
}

// The bitmap turned clockwise by quarter turns.
label::Bitmap turn(const label::Bitmap& bitmap, int quarters) {
  label::Bitmap out;
  const bool swap = quarters % 2 == 1;
  label::make_bitmap(out, swap ? bitmap.height : bitmap.width, swap ? bitmap.width : bitmap.height);
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x) {
      if (!label::dot_at(bitmap, x, y)) continue;
      switch (quarters % 4) {
        case 0: set(out, x, y); break;
        case 1: set(out, bitmap.height - 1 - y, x); break;
        case 2: set(out, bitmap.width - 1 - x, bitmap.height - 1 - y); break;
        default: set(out, y, bitmap.width - 1 - x); break;
      }
    }
  return out;
}

// Whether two bitmaps have the same size and dots.
bool same_dots(const label::Bitmap& a, const label::Bitmap& b) {
  return a.width == b.width && a.height == b.height && a.bits == b.bits;
}

}  // namespace label_test
