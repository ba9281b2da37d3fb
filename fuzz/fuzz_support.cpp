// What the harnesses and the seed maker share.
#include "fuzz_support.h"

#include <cups/raster.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "frame/output_sink.h"
#include "raster/page_loop.h"

namespace fuzzing {

namespace {

struct RasterCloser {
  void operator()(cups_raster_t* raster) const { cupsRasterClose(raster); }
};
using RasterReader = std::unique_ptr<cups_raster_t, RasterCloser>;

// Reads and drops one page's rows, as far as the stream goes.
void skip_rows(cups_raster_t* raster, const cups_page_header2_t& header) {
  static uint8_t scratch[1 << 16];
  uint64_t left = uint64_t{header.cupsBytesPerLine} * header.cupsHeight;
  while (left > 0) {
    const unsigned chunk = unsigned(left < sizeof scratch ? left : sizeof scratch);
    if (cupsRasterReadPixels(raster, scratch, chunk) == 0) return;
    left -= chunk;
  }
}

}  // namespace

MemFile::MemFile(const char* name) : fd_(memfd_create(name, 0)) {
  if (fd_ < 0) throw std::runtime_error("memfd_create failed");
}

MemFile::~MemFile() { close(fd_); }

// Replaces the contents and rewinds.
void MemFile::assign(const uint8_t* data, size_t size) {
  if (ftruncate(fd_, 0) != 0) throw std::runtime_error("ftruncate failed");
  for (size_t done = 0; done < size;) {
    ssize_t put = pwrite(fd_, data + done, size - done, off_t(done));
    if (put <= 0) throw std::runtime_error("pwrite failed");
    done += size_t(put);
  }
  lseek(fd_, 0, SEEK_SET);
}

// /proc/self/fd/N opens the memory file with an offset of its own.
std::string MemFile::path() const { return "/proc/self/fd/" + std::to_string(fd_); }

// /dev/null, kept open for the process.
FILE* null_output() {
  static FILE* out = std::fopen("/dev/null", "w");
  return out;
}

// The built-in defaults of both filters, as the settings code sets them.
print_doc default_doc(int16_t mode, int16_t isZlib) {
  print_doc doc{};
  doc.pageWidth = 60;
  doc.pageHeight = 40;
  doc.speed = 4;
  doc.darkness = 7;
  doc.mode = mode;
  doc.isZlib = isZlib;
  return doc;
}

// Peeks at every header the page loop would see, skipping the rows between.
bool pages_within(const MemFile& file, const FilterProfile& profile, uint64_t limit) {
  lseek(file.fd(), 0, SEEK_SET);
  bool within = true;
  {
    RasterReader raster(cupsRasterOpen(file.fd(), CUPS_RASTER_READ));
    cups_page_header2_t header;
    while (raster && within && cupsRasterReadHeader2(raster.get(), &header) != 0) {
      if (header.cupsHeight == 0 || header.cupsBytesPerLine == 0) break;
      const PageGeometry geometry = page_geometry(profile.bitmapBasis(header), header.cupsHeight);
      within = !geometry.fits || geometry.graySize <= limit;
      skip_rows(raster.get(), header);
    }
  }
  lseek(file.fd(), 0, SEEK_SET);
  return within;
}

// The page loop on a cups_file_t over the memory file, as main runs it.
void print_raster(const MemFile& file, const print_doc& doc, const FilterProfile& profile, FILE* out) {
  lseek(file.fd(), 0, SEEK_SET);
  int fd = dup(file.fd());
  cups_file_t* input = cupsFileOpenFd(fd, "r");
  if (input == nullptr) {
    close(fd);
    return;
  }
  FileSink sink(out);
  print_bitmap(doc, input, profile, sink);
  cupsFileClose(input);
}

}  // namespace fuzzing
