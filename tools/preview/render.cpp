// Pictures of a label: the whole label as printed, or the bare graphic.
#include <algorithm>

#include "label_reader.h"

namespace preview {

namespace {

// A white image of width x height.
Image blank_image(uint32_t width, uint32_t height) {
  Image image;
  image.width = width;
  image.height = height;
  image.bits.assign(image_stride(image) * height, 0);
  return image;
}

// Blackens the dot at x, y.
void set_dot(Image& image, uint32_t x, uint32_t y) {
  image.bits[y * image_stride(image) + x / 8] |= uint8_t(0x80 >> (x % 8));
}

// Whether the graphic has a dot at column, row.
bool graphic_dot(const Label& label, uint32_t column, uint32_t row) {
  return (label.bitmap[size_t(row) * label.bytesPerRow + column / 8] >> (7 - column % 8)) & 1;
}

// Whether the label's bitmap is whole and matches its stated size.
bool has_bitmap(const Label& label) {
  return label.decoded && label.bitmap.size() == size_t(label.bytesPerRow) * label.rows;
}

}  // namespace

// Bytes per row of an image.
size_t image_stride(const Image& image) { return (size_t(image.width) + 7) / 8; }

// Whether the dot at x, y is black.
bool image_dot(const Image& image, uint32_t x, uint32_t y) {
  return (image.bits[y * image_stride(image) + x / 8] >> (7 - x % 8)) & 1;
}

// The label at its size, the graphic at its origin and clipped, turned by
// 180 degrees when inverted: label dot x, y then shows at W-1-x, H-1-y.
Image render_label(const Label& label) {
  if (label.widthDots <= 0 || label.heightDots <= 0) return Image{};
  Image image = blank_image(uint32_t(label.widthDots), uint32_t(label.heightDots));
  if (!has_bitmap(label)) return image;
  const int64_t columns = int64_t(label.bytesPerRow) * 8;
  const int64_t firstX = std::max<int64_t>(0, label.x), lastX = std::min<int64_t>(image.width, label.x + columns);
  const int64_t firstY = std::max<int64_t>(0, label.y);
  const int64_t lastY = std::min<int64_t>(image.height, label.y + int64_t(label.rows));
  for (int64_t y = firstY; y < lastY; ++y)
    for (int64_t x = firstX; x < lastX; ++x) {
      if (!graphic_dot(label, uint32_t(x - label.x), uint32_t(y - label.y))) continue;
      if (label.inverted)
        set_dot(image, uint32_t(image.width - 1 - x), uint32_t(image.height - 1 - y));
      else
        set_dot(image, uint32_t(x), uint32_t(y));
    }
  return image;
}

// The bare graphic as decoded, 1 = dot.
Image render_bitmap(const Label& label) {
  if (!has_bitmap(label) || label.rows == 0) return Image{};
  Image image;
  image.width = label.bytesPerRow * 8;
  image.height = label.rows;
  image.bits = label.bitmap;
  return image;
}

}  // namespace preview
