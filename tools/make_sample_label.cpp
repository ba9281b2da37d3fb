// make-sample-label: writes a sample shipping label as a CUPS raster stream
// of 8-bit gray pages at 203 dpi, the input both filters expect.
//
//   make-sample-label OUTPUT.ras [PAGES]
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: make-sample-label OUTPUT.ras [PAGES]\n", stderr);
    return 2;
  }
  const int pages = argc == 3 ? std::atoi(argv[2]) : 1;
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
