// make-sample-label: writes a sample shipping label as a CUPS raster stream
// of 8-bit gray pages at 203 dpi, the input both filters expect, or (for an
// output name ending in .ps) as a PostScript page of the same picture, from
// which Ghostscript makes the PDF and PNG documents a client would send.
//
//   make-sample-label OUTPUT.ras|OUTPUT.ps [PAGES]
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned kWidth = 480;   // 60 mm at 8 dots per millimetre
constexpr unsigned kHeight = 320;  // 40 mm

// A 60 x 40 mm page: a frame, a bar pattern, solid blocks and a gray ramp
// that shows the print modes apart.
std::vector<unsigned char> draw_label(unsigned page) {
  std::vector<unsigned char> pixels(kWidth * kHeight, 255);
  auto fill = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1, unsigned char gray) {
    for (unsigned y = y0; y < y1; ++y)
      for (unsigned x = x0; x < x1; ++x) pixels[y * kWidth + x] = gray;
  };
  fill(8, 8, 472, 14, 0);      // frame
  fill(8, 306, 472, 312, 0);
  fill(8, 8, 14, 312, 0);
  fill(466, 8, 472, 312, 0);
  for (unsigned bar = 0; bar < 40; ++bar) {  // bars of varying width
    unsigned x = 40 + bar * 10;
    fill(x, 40, x + 2 + (bar * 7 + page) % 6, 160, 0);
  }
  fill(40, 180, 200, 220, 0);  // blocks where text would stand
  fill(40, 230, 140, 250, 0);
  for (unsigned x = 240; x < 440; ++x)  // gray ramp, dark to light
    fill(x, 180, x + 1, 280, static_cast<unsigned char>((x - 240) * 255 / 199));
  return pixels;
}

// The header of one 8-bit gray page at 203 dpi.
cups_page_header2_t page_header() {
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  std::strcpy(header.MediaClass, "PwgRaster");
  header.HWResolution[0] = header.HWResolution[1] = 203;
  header.PageSize[0] = 170;  // 60 x 40 mm in points
  header.PageSize[1] = 113;
  header.cupsWidth = kWidth;
  header.cupsHeight = kHeight;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = 8;
  header.cupsBytesPerLine = kWidth;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsColorSpace = CUPS_CSPACE_W;
  header.cupsNumColors = 1;
  header.NumCopies = 1;
  return header;
}

// Writes the pages as PostScript: each a 60 x 40 mm page holding the
// label's gray picture, one image sample per dot. False on a write error.
bool write_postscript(const char* path, int pages) {
  FILE* out = std::fopen(path, "w");
  if (out == nullptr) return false;
  // Rounded up to the 1/1000 point written, so that 203 dpi gives whole dots.
  const double widthPoints = std::ceil(kWidth * 72000.0 / 203) / 1000;
  const double heightPoints = std::ceil(kHeight * 72000.0 / 203) / 1000;
  std::fprintf(out, "%%!PS-Adobe-3.0\n%%%%BoundingBox: 0 0 %.0f %.0f\n", widthPoints, heightPoints);
  for (int page = 0; page < pages; ++page) {
    std::fprintf(out, "<< /PageSize [%.3f %.3f] >> setpagedevice\n", widthPoints, heightPoints);
    std::fprintf(out, "%.3f %.3f scale\n", widthPoints, heightPoints);
    std::fprintf(out, "%u %u 8 [%u 0 0 -%u 0 %u] currentfile /ASCIIHexDecode filter image\n", kWidth, kHeight,
                 kWidth, kHeight, kHeight);
    const std::vector<unsigned char> pixels = draw_label(unsigned(page));
    for (size_t i = 0; i < pixels.size(); ++i)
      std::fprintf(out, "%02x%s", pixels[i], (i + 1) % 40 == 0 ? "\n" : "");
    std::fputs(">\nshowpage\n", out);
  }
  const bool ok = !std::ferror(out);
  return std::fclose(out) == 0 && ok;
}

// Whether text ends with tail.
bool ends_with(const char* text, const char* tail) {
  const size_t length = std::strlen(text), tailLength = std::strlen(tail);
  return length >= tailLength && std::strcmp(text + length - tailLength, tail) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: make-sample-label OUTPUT.ras|OUTPUT.ps [PAGES]\n", stderr);
    return 2;
  }
  const int pages = argc == 3 ? std::atoi(argv[2]) : 1;
  if (ends_with(argv[1], ".ps")) {
    if (write_postscript(argv[1], pages)) return 0;
    std::perror(argv[1]);
    return 1;
  }
  int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
  for (int page = 0; page < pages; ++page) {
    cups_page_header2_t header = page_header();
    std::vector<unsigned char> pixels = draw_label(unsigned(page));
    cupsRasterWriteHeader2(raster, &header);
    cupsRasterWritePixels(raster, pixels.data(), unsigned(pixels.size()));
  }
  cupsRasterClose(raster);
  close(fd);
  return 0;
}
