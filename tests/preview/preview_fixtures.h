// Fixtures for the preview tests: raster pages, filter runs and the bitmap
// the gray-to-mono conversion makes of a page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "label_reader.h"
#include "raster_file.h"

namespace preview_test {

// A gray page with a diagonal ramp and a dark block, seeded so pages differ.
testing_support::RasterPage pattern_page(uint32_t width, uint32_t height, uint32_t seed, uint32_t copies = 1);

// The filter's standard output for the pages, with options as the job's options.
std::string run_filter(const std::string& filter, const std::vector<testing_support::RasterPage>& pages,
                       const std::string& options);

// The page bitmap that the conversion makes of a page in a print mode:
// rows padded to a multiple of 8 samples with white.
std::vector<uint8_t> converted_bitmap(const testing_support::RasterPage& page, int mode);

// read_label_stream over the bytes of a string.
preview::StreamReport read_stream(const std::string& stream);

}  // namespace preview_test
