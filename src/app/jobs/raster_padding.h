// PAPPL's padding of a 1-bit page smaller than the job's label, found.
#pragma once

#include <cstddef>
#include <cstdint>

namespace app {

// Bytes in a row of width 1-bit samples.
inline size_t bitmap_row_bytes(uint32_t width) { return (size_t(width) + 7) / 8; }

// The width of a 1-bit page (rows of rowBytes, 1 = black) that holds the
// client's samples; the rest is PAPPL 1.3.1's padding.
//
// For a black_1 page narrower or shorter than the label, PAPPL reads each
// client row into a line it filled with 0xFF, and adds the missing rows as
// the client's row width of 0x00 followed by that 0xFF. The last row of
// such a page is 0x00 * k then 0xFF to the end, and every row ends in 0xFF
// from byte k on: the page's own samples end at byte k. Anything else
// (including a page as tall as the label, where PAPPL adds no row to read
// the width from) is taken as the client's samples throughout.
uint32_t bitmap_data_width(const uint8_t* rows, size_t rowBytes, uint32_t count, uint32_t width);

}  // namespace app
