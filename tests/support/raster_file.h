// Test fixtures: CUPS raster streams written with libcups' own raster writer.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One page: its header and the bytes written after it. Fewer bytes than
// cupsBytesPerLine * cupsHeight give a stream cut short in that page.
struct RasterPage {
  cups_page_header2_t header;
  std::vector<uint8_t> pixels;
};

// The header of an 8-bit gray page at 203 dpi (cupsBytesPerLine = width).
cups_page_header2_t gray_header(uint32_t width, uint32_t height, uint32_t copies = 1);

// A gray page of width x height filled with one sample value.
RasterPage uniform_page(uint32_t width, uint32_t height, uint8_t gray, uint32_t copies = 1);

// Writes the pages with cupsRasterOpen(fd, mode) / cupsRasterWriteHeader2 /
// cupsRasterWritePixels. Whole rows of each page's pixels are written
// through the writer; a trailing partial row is appended raw.
void write_raster(const std::string& path, const std::vector<RasterPage>& pages,
                  cups_mode_t mode = CUPS_RASTER_WRITE);

// A fresh path in the test's scratch directory.
std::string scratch_path(const std::string& name);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);

}  // namespace testing_support

namespace testing_support {

// The messages of a diagnostic log: each line without its timestamp
// ("YYYY-MM-DD hh:mm:ss ") and its "\r\n".
std::vector<std::string> log_messages(const std::string& path);

// True when wanted occurs in lines in this order (other lines may lie between).
bool in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);

}  // namespace testing_support
