// Test fixtures: CUPS raster streams written with libcups' own raster writer.
#include "raster_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

// Builds small gray raster pages in memory, writes them out as job files, and reads files and logs
// back for comparison. uniform_page pairs its samples with gray_header, so the pixel count equals
// cupsBytesPerLine * cupsHeight. Tests take a path from scratch_path, pass it to write_raster, and
// later feed a log through log_messages into in_order.
cups_page_header2_t gray_header(uint32_t width, uint32_t height, uint32_t copies) {
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  header.HWResolution[0] = header.HWResolution[1] = 203;
  header.cupsWidth = width;
  header.cupsHeight = height;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = 8;
  header.cupsBytesPerLine = width;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsColorSpace = CUPS_CSPACE_W;
  header.cupsNumColors = 1;
  header.NumCopies = copies;
  return header;
}

RasterPage uniform_page(uint32_t width, uint32_t height, uint8_t gray, uint32_t copies) {
  return {gray_header(width, height, copies), std::vector<uint8_t>(size_t(width) * height, gray)};
}

void write_raster(const std::string& path, const std::vector<RasterPage>& pages, cups_mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  cups_raster_t* raster = cupsRasterOpen(fd, mode);
  std::string tail;
  for (const RasterPage& page : pages) {
    cups_page_header2_t header = page.header;
    cupsRasterWriteHeader2(raster, &header);
    const size_t line = header.cupsBytesPerLine;
    // Integer division drops the partial row: 40 bytes in lines of 16 give 32 written here and 8
    // left for the tail. A line length of 0 would divide by zero, so then everything goes to the
    // tail.
    const size_t whole = line == 0 ? 0 : page.pixels.size() / line * line;
    if (whole > 0) cupsRasterWritePixels(raster, const_cast<uint8_t*>(page.pixels.data()), unsigned(whole));
    // assign replaces the previous page's tail, so only the last page's partial row reaches the
    // file.
    tail.assign(page.pixels.begin() + long(whole), page.pixels.end());
  }
  // Closing the raster stream leaves fd open, so the raw tail can still follow the rows.
  cupsRasterClose(raster);
  if (!tail.empty() && write(fd, tail.data(), tail.size()) < 0) throw std::runtime_error("write failed");
  close(fd);
}

namespace {

// The test program's scratch directory, removed with everything in it
// when the program ends.
struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    // mkdtemp overwrites the X characters in place, hence a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~ScratchDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::string scratch_path(const std::string& name) {
  // Created on the first call and shared by all later ones, so equal names give the same path.
  static const ScratchDirectory dir;
  return dir.path + "/" + name;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

}  // namespace testing_support

namespace testing_support {

std::vector<std::string> log_messages(const std::string& path) {
  const std::string text = read_file(path);
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Drops the 20-character stamp; a shorter line is kept whole. A message that itself ends in CR
    // LF therefore yields an extra empty entry.
    lines.push_back(line.size() >= 20 ? line.substr(20) : line);
    start = end + 2;
  }
  return lines;
}

// Each line can match just one wanted entry, so a repeated entry needs as many lines. An empty
// wanted list is true.
bool in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& line : lines)
    if (next < wanted.size() && line == wanted[next]) ++next;
  return next == wanted.size();
}

}  // namespace testing_support
