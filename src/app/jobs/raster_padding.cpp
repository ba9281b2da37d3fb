// PAPPL's padding of a 1-bit page smaller than the job's label, found.
#include "app/jobs/raster_padding.h"

#include <algorithm>

namespace app {
namespace {

// Whether bytes [from, to) of row are all 0xFF.
bool all_ones(const uint8_t* row, size_t from, size_t to) {
  return std::all_of(row + from, row + to, [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

// The padding's start from the last row, checked against every row.
uint32_t bitmap_data_width(const uint8_t* rows, size_t rowBytes, uint32_t count, uint32_t width) {
  if (count == 0 || rowBytes == 0) return width;
  const uint8_t* last = rows + size_t(count - 1) * rowBytes;
  const size_t k = size_t(std::find_if(last, last + rowBytes, [](uint8_t b) { return b != 0; }) - last);
  if (k == 0 || k >= rowBytes || !all_ones(last, k, rowBytes)) return width;
  for (uint32_t y = 0; y + 1 < count; ++y)
    if (!all_ones(rows + size_t(y) * rowBytes, k, rowBytes)) return width;
  return uint32_t(std::min<size_t>(k * 8, width));
}

}  // namespace app
