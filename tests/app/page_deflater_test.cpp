// A page's zlib stream made beside its rows is the stream compress() makes
// of the finished bitmap, however the rows arrive.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "app/jobs/gray_page.h"
#include "app/jobs/page_deflater.h"

namespace {

// A bitmap like a label's: long blank runs, bars, and some noise.
std::vector<uint8_t> label_like(size_t size) {
  std::vector<uint8_t> bitmap(size, 0);
  uint32_t seed = 12345;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    if (i % 7919 < 900) bitmap[i] = (i / 13) % 3 == 0 ? 0xFF : 0x00;
    else if (i % 4099 < 300) bitmap[i] = uint8_t(seed >> 16);
  }
  return bitmap;
}

std::vector<uint8_t> compressed(const uint8_t* data, size_t size) {
  uLongf length = compressBound(uLong(size));
  std::vector<uint8_t> stream(length);
  EXPECT_EQ(compress(stream.data(), &length, data, uLong(size)), Z_OK);
  stream.resize(length);
  return stream;
}

// Sizes around the hand-over piece and a 4 x 6 in label at 203 dpi, fed all
// at once, a row at a time, and not at all before finish().
TEST(PageDeflaterTest, StreamIsCompressOfTheWholeBitmap) {
  const size_t sizes[] = {1, 102, 16 * 1024 - 1, 16 * 1024 + 1, 102 * 1218, 500000};
  const size_t steps[] = {0, 102, 1000000};
  for (size_t size : sizes) {
    const std::vector<uint8_t> bitmap = label_like(size);
    const std::vector<uint8_t> expected = compressed(bitmap.data(), size);
    for (size_t step : steps) {
      app::PageDeflater deflater;
      ASSERT_TRUE(deflater.begin(bitmap.data(), size));
      if (step != 0)
        for (size_t done = std::min(step, size);; done = std::min(done + step, size)) {
          deflater.advance(done);
          if (done == size) break;
        }
      size_t length = 0;
      const uint8_t* stream = deflater.finish(length);
      ASSERT_NE(stream, nullptr) << size << " by " << step;
      EXPECT_EQ(std::vector<uint8_t>(stream, stream + length), expected) << size << " by " << step;
    }
  }
}

// A page given up halfway frees its helper for the next page, whose stream
// is whole; with every helper busy, begin() says so (the writer compresses).
TEST(PageDeflaterTest, HelpersAreGivenBackAndNeverShared) {
  const std::vector<uint8_t> bitmap = label_like(200000);
  {
    app::PageDeflater halfway;
    ASSERT_TRUE(halfway.begin(bitmap.data(), bitmap.size()));
    halfway.advance(100000);
  }
  std::vector<std::unique_ptr<app::PageDeflater>> held;
  for (;;) {
    held.push_back(std::make_unique<app::PageDeflater>());
    if (!held.back()->begin(bitmap.data(), bitmap.size())) break;
    ASSERT_LE(held.size(), 5u) << "more helpers than the most there are";
  }
  EXPECT_GE(held.size(), 2u);  // at least one helper
  held.pop_back();
  held.front()->abandon();
  app::PageDeflater next;
  ASSERT_TRUE(next.begin(bitmap.data(), bitmap.size()));
  size_t length = 0;
  const uint8_t* stream = next.finish(length);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(stream, stream + length), compressed(bitmap.data(), bitmap.size()));
}

// A label page made row by row carries the stream of its bitmap; a row
// written again after a later one replaces its dots and leaves no stream.
TEST(PageDeflaterTest, LabelPageCarriesTheStreamOfItsBitmap) {
  const uint32_t width = 812, rows = 1218;
  std::vector<uint8_t> row(width);
  for (bool rewrite : {false, true}) {
    app::GrayPage page;
    ASSERT_TRUE(page.start(width, rows, 2, app::RowOrder::kWhole, true));
    for (uint32_t y = 0; y < rows; ++y) {
      for (uint32_t x = 0; x < width; ++x) row[x] = uint8_t((x / 40 + y / 30) % 2 == 0 ? 0 : (x * y) % 256);
      page.put_gray_row(y, row.data(), width, false);
    }
    if (rewrite) {
      std::fill(row.begin(), row.end(), 255);
      page.put_gray_row(10, row.data(), width, false);  // row 10 blank now
    }
    const PageImage image = page.image(1);
    const size_t size = size_t(image.bytesPerRow) * image.rows;
    if (rewrite) {
      EXPECT_EQ(image.zlibStream, nullptr);
      EXPECT_TRUE(std::all_of(image.bitmap + 10 * image.bytesPerRow, image.bitmap + 11 * image.bytesPerRow,
                              [](uint8_t b) { return b == 0; }));
    } else {
      ASSERT_NE(image.zlibStream, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(image.zlibStream, image.zlibStream + image.zlibLength),
                compressed(image.bitmap, size));
    }
  }
}

}  // namespace
