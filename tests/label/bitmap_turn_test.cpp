// The label bitmap turned by 180 degrees (^POI) and mirrored (^PMY) a byte
// at a time: every dot where the definition puts it, for every width's
// padding, and the padding bits left blank.
#include <gtest/gtest.h>

#include <random>

#include "label/bitmap.h"

namespace {

using label::Bitmap;

// A bitmap of random dots.
Bitmap random_bitmap(int width, int height, std::mt19937& random) {
  Bitmap bitmap;
  EXPECT_TRUE(label::make_bitmap(bitmap, width, height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (random() % 2) label::paint_dot(bitmap, x, y, label::Ink::Black);
  return bitmap;
}

// Whether the bits past the last dot of each row are blank.
bool padding_blank(const Bitmap& bitmap) {
  const int pad = int(bitmap.stride * 8) - bitmap.width;
  if (pad == 0) return true;
  for (int y = 0; y < bitmap.height; ++y)
    if (bitmap.bits[std::size_t(y) * bitmap.stride + bitmap.stride - 1] & (0xFF >> (8 - pad))) return false;
  return true;
}

TEST(BitmapTurn, EveryWidthTurnsAndMirrorsDotForDot) {
  std::mt19937 random(7);
  for (int width = 1; width <= 41; ++width) {
    const Bitmap original = random_bitmap(width, 3, random);
    Bitmap turned = original, mirrored = original;
    label::turn_half(turned);
    label::mirror(mirrored);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < width; ++x) {
        ASSERT_EQ(label::dot_at(turned, x, y), label::dot_at(original, width - 1 - x, 2 - y)) << width << " " << x;
        ASSERT_EQ(label::dot_at(mirrored, x, y), label::dot_at(original, width - 1 - x, y)) << width << " " << x;
      }
    EXPECT_TRUE(padding_blank(turned)) << width;
    EXPECT_TRUE(padding_blank(mirrored)) << width;
  }
}

// A packed row painted a byte at a time lands as its dots painted one by
// one would: at every offset, over both edges, in each ink, padding blank.
TEST(Bitmap, PackedRowPaintsTheDotsOneByOneWould) {
  std::mt19937 random(7);
  const Bitmap row = random_bitmap(21, 1, random);
  for (label::Ink ink : {label::Ink::Black, label::Ink::White, label::Ink::Reverse})
    for (int x = -30; x <= 40; ++x) {
      Bitmap painted = random_bitmap(35, 2, random);
      Bitmap expected = painted;
      label::paint_row(painted, x, 1, row.bits.data(), row.stride, ink);
      for (int dot = 0; dot < row.width; ++dot)
        if (label::dot_at(row, dot, 0)) label::paint_dot(expected, x + dot, 1, ink);
      ASSERT_EQ(painted.bits, expected.bits) << "x " << x << " ink " << int(ink);
      ASSERT_TRUE(padding_blank(painted)) << x;
    }
}

}  // namespace
