// Writing 1-bit pictures to files: PNG through libpng, or binary PBM.
#include "image_files.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace preview {

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Encodes the image into an open file; libpng's errors come back through
// setjmp, so nothing here owns a resource.
bool encode_png(FILE* file, const Image& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // A label's picture is long runs of one colour: zlib's run-length strategy
  // packs it nearly as tight as the default and three times as fast (the
  // default was most of a preview run's time).
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, image.width, image.height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_invert_mono(png);  // in a gray PNG 0 is black; here 1 is a dot
  const size_t stride = image_stride(image);
  for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.bits.data() + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// Writes a 1-bit grayscale PNG, black dots on white.
bool write_png(const std::string& path, const Image& image) {
  if (image.width == 0 || image.height == 0) return false;
  File file(std::fopen(path.c_str(), "wb"));
  if (!file || !encode_png(file.get(), image)) return false;
  return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

// Writes a binary PBM (P4, 1 = black).
bool write_pbm(const std::string& path, const Image& image) {
  if (image.width == 0 || image.height == 0) return false;
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  std::fprintf(file.get(), "P4\n%u %u\n", image.width, image.height);
  std::fwrite(image.bits.data(), 1, image.bits.size(), file.get());
  return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

}  // namespace preview
