// Fixtures for the preview tests.
#include "preview_fixtures.h"

#include <stdexcept>

#include "process.h"
#include "raster/gray2bytes.h"

namespace preview_test {

// A gray page with a diagonal ramp and a dark block.
testing_support::RasterPage pattern_page(uint32_t width, uint32_t height, uint32_t seed, uint32_t copies) {
  testing_support::RasterPage page{testing_support::gray_header(width, height, copies),
                                   std::vector<uint8_t>(size_t(width) * height)};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const bool block = x >= seed % 7 + 2 && x < seed % 7 + 9 && y >= 3 && y < 8;
      page.pixels[size_t(y) * width + x] = block ? 0 : uint8_t((x * 9 + y * 5 + seed * 31) % 256);
    }
  return page;
}

// Runs the filter on a raster of the pages and returns its standard output.
std::string run_filter(const std::string& filter, const std::vector<testing_support::RasterPage>& pages,
                       const std::string& options) {
  static int runs = 0;
  const std::string path = testing_support::scratch_path("preview-" + std::to_string(++runs) + ".ras");
  testing_support::write_raster(path, pages);
  const auto result = testing_support::run_process(filter, {"1", "user", "title", "1", options, path});
  if (result.exitStatus != 0) throw std::runtime_error(filter + " failed: " + result.err);
  return result.out;
}

// The conversion's bitmap of the page, rows padded with white samples.
std::vector<uint8_t> converted_bitmap(const testing_support::RasterPage& page, int mode) {
  const uint32_t width = page.header.cupsWidth, height = page.header.cupsHeight;
  const int bytesPerRow = int((width + 7) / 8);
  std::vector<uint8_t> gray(size_t(bytesPerRow) * 8 * height, 255);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) gray[size_t(y) * bytesPerRow * 8 + x] = page.pixels[size_t(y) * width + x];
  std::vector<uint8_t> bitmap(size_t(bytesPerRow) * height, 0);
  Gray2Bytes(gray.data(), bitmap.data(), bytesPerRow, int(height), mode);
  return bitmap;
}

// read_label_stream over the bytes of a string.
preview::StreamReport read_stream(const std::string& stream) {
  return preview::read_label_stream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
}

}  // namespace preview_test
