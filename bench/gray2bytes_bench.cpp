// Speed of the gray-to-mono conversion on a 4 x 6 in label at 203 dpi,
// next to a plain copy of the same page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "raster/gray2bytes.h"

namespace {

constexpr int kWidth = 812, kRows = 1218;
constexpr int kBytesPerRow = (kWidth + 7) / 8;

// A page with every gray level, in a fixed pseudo-random pattern.
const std::vector<uint8_t>& gray_page() {
  static const std::vector<uint8_t> page = [] {
    std::vector<uint8_t> samples(size_t(kBytesPerRow) * 8 * kRows);
    std::mt19937 random(1);
    for (uint8_t& sample : samples) sample = uint8_t(random());
    return samples;
  }();
  return page;
}

void BM_Gray2Bytes(benchmark::State& state) {
  const std::vector<uint8_t>& page = gray_page();
  std::vector<uint8_t> bitmap(size_t(kBytesPerRow) * kRows);
  for (auto _ : state) {
    std::memset(bitmap.data(), 0, bitmap.size());
    Gray2Bytes(page.data(), bitmap.data(), kBytesPerRow, kRows, int(state.range(0)));
    benchmark::DoNotOptimize(bitmap.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(BM_Gray2Bytes)->DenseRange(0, 4)->ArgName("mode");

void BM_MemcpyPage(benchmark::State& state) {
  const std::vector<uint8_t>& page = gray_page();
  std::vector<uint8_t> copy(page.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), page.data(), page.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(BM_MemcpyPage);

}  // namespace

BENCHMARK_MAIN();
