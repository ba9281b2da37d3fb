// Gray-to-mono conversion in all five print modes.
#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <vector>

#include "raster/gray2bytes.h"

namespace {

// A uniform gray page of bytesPerRow * 8 by rows samples, converted.
std::vector<uint8_t> convert_uniform(uint8_t gray, int mode, int bytesPerRow = 4, int rows = 32) {
  std::vector<uint8_t> page(size_t(bytesPerRow) * 8 * rows, gray);
  std::vector<uint8_t> bitmap(size_t(bytesPerRow) * rows, 0);
  Gray2Bytes(page.data(), bitmap.data(), bytesPerRow, rows, mode);
  return bitmap;
}

bool dot(const std::vector<uint8_t>& bitmap, int bytesPerRow, int x, int y) {
  return bitmap[size_t(y) * bytesPerRow + x / 8] & (0x80 >> (x % 8));
}

// Dots in the tile of size n at the top left of a converted page.
int dots_in_tile(const std::vector<uint8_t>& bitmap, int bytesPerRow, int n) {
  int count = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) count += dot(bitmap, bytesPerRow, x, y);
  return count;
}

struct TileCase {
  int mode;
  uint8_t gray;
  int tile;
  int dots;
};

// Per mode, the dots a uniform gray leaves in one tile of its matrix.
const TileCase kTileCases[] = {
    {0, 0, 8, 64},    {0, 128, 8, 64},   {0, 129, 8, 0},   {0, 255, 8, 0},
    {1, 155, 8, 64},  {1, 156, 8, 0},    {1, 254, 8, 0},   {1, 3, 8, 64},
    {2, 0, 8, 64},    {2, 3, 8, 64},     {2, 4, 8, 62},    {2, 7, 8, 62},
    {2, 128, 8, 31},  {2, 253, 8, 0},    {2, 255, 8, 0},   {3, 0, 8, 63},
    {3, 3, 8, 63},    {3, 4, 8, 62},     {3, 128, 8, 31},  {3, 255, 8, 0},
    {4, 0, 16, 255},  {4, 3, 16, 252},   {4, 128, 16, 127}, {4, 253, 16, 2},
    {4, 254, 16, 0},  {4, 255, 16, 0},
};

TEST(Gray2Bytes, DotsPerTileOfUniformPages) {
  for (const TileCase& c : kTileCases) {
    auto bitmap = convert_uniform(c.gray, c.mode);
    EXPECT_EQ(dots_in_tile(bitmap, 4, c.tile), c.dots) << "mode " << c.mode << " gray " << int(c.gray);
    // Every tile of the page is the same.
    EXPECT_EQ(dots_in_tile(bitmap, 4, 32), c.dots * (32 / c.tile) * (32 / c.tile)) << "mode " << c.mode;
  }
}

TEST(Gray2Bytes, BlankCellsOfTheDithersSitWhereTheMatricesSayForBlack) {
  auto cluster = convert_uniform(0, 3);
  EXPECT_FALSE(dot(cluster, 4, 1, 1));
  EXPECT_FALSE(dot(cluster, 4, 9, 17));
  auto bayer16 = convert_uniform(0, 4);
  EXPECT_FALSE(dot(bayer16, 4, 0, 0));
  EXPECT_FALSE(dot(bayer16, 4, 16, 16));
  // Samples 4 to 7 leave the two cells holding 1 blank in mode 2.
  auto bayer8 = convert_uniform(5, 2);
  EXPECT_FALSE(dot(bayer8, 4, 0, 0));
  EXPECT_FALSE(dot(bayer8, 4, 4, 4));
  // Only the two cells holding 254 get a dot from 253 in mode 4.
  auto fine = convert_uniform(253, 4);
  EXPECT_TRUE(dot(fine, 4, 15, 0));
  EXPECT_TRUE(dot(fine, 4, 7, 8));
}

TEST(Gray2Bytes, UnknownModesActAsModeOne) {
  // A ramp through every sample value, twice over 32 x 16 samples.
  std::vector<uint8_t> ramp(32 * 16);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i);
  std::vector<uint8_t> expected(4 * 16, 0);
  Gray2Bytes(ramp.data(), expected.data(), 4, 16, 1);
  for (int mode : {-1, 5, 7, 32767, -32768}) {
    std::vector<uint8_t> bitmap(4 * 16, 0);
    Gray2Bytes(ramp.data(), bitmap.data(), 4, 16, mode);
    EXPECT_EQ(bitmap, expected) << "mode " << mode;
  }
}

TEST(Gray2Bytes, MostSignificantBitIsLeftmostAndBitsOnlyGetSet) {
  // One row of 16 samples: dark at x = 0, 9 and 15, blank elsewhere.
  std::vector<uint8_t> row(16, 255);
  row[0] = row[9] = row[15] = 0;
  std::vector<uint8_t> bitmap = {0x00, 0x02};  // a bit already set at x = 14
  Gray2Bytes(row.data(), bitmap.data(), 2, 1, 0);
  EXPECT_EQ(bitmap, (std::vector<uint8_t>{0x80, 0x43}));
}

TEST(Gray2Bytes, MatchesThePerPixelRuleOnEveryMode) {
  // Every sample value at every matrix position, on rows of an odd number
  // of bytes (264 samples) so that the last byte of each row stands alone.
  const int bytesPerRow = 33, rows = 256, width = bytesPerRow * 8;
  std::vector<uint8_t> page(size_t(width) * rows);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) page[size_t(y) * width + x] = uint8_t(x * 7 + y * 13);
  for (int mode = 0; mode <= 4; ++mode) {
    std::vector<uint8_t> bitmap(size_t(bytesPerRow) * rows, 0);
    Gray2Bytes(page.data(), bitmap.data(), bytesPerRow, rows, mode);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < width; ++x) {
        int g = page[size_t(y) * width + x];
        bool expected = mode == 0   ? g <= 128
                        : mode == 2 ? g / 4 < Bayer8x8[y % 8][x % 8]
                        : mode == 3 ? g / 4 < Cluster8x8[y % 8][x % 8]
                        : mode == 4 ? g < Bayer16x16[y % 16][x % 16]
                                    : g <= 155;
        ASSERT_EQ(dot(bitmap, bytesPerRow, x, y), expected) << "mode " << mode << " at " << x << "," << y;
      }
  }
}

TEST(Gray2Bytes, MatricesHoldTheirValues) {
  std::bitset<64> seen;
  for (auto& row : Cluster8x8)
    for (uint8_t v : row) seen.set(v);
  EXPECT_TRUE(seen.all());
  EXPECT_EQ(Bayer8x8[0][0], 1);
  EXPECT_EQ(Bayer8x8[4][4], 1);
  EXPECT_EQ(Bayer16x16[0][15], 254);
  EXPECT_EQ(Bayer16x16[8][7], 254);
  EXPECT_EQ(Cluster8x8[1][1], 0);
}

TEST(Gray2Bytes, EmptyPageChangesNothing) {
  uint8_t bitmap = 0x5A;
  Gray2Bytes(nullptr, &bitmap, 0, 5, 0);
  Gray2Bytes(nullptr, &bitmap, 1, 0, 4);
  EXPECT_EQ(bitmap, 0x5A);
}

}  // namespace
