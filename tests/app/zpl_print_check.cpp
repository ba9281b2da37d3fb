// zpl-print-check: what a test printer captured of a ZPL document that the
// printer application drew, read back with the preview reader (an
// independent reader of ZPL and TSPL), against the interpreter's own
// pictures of the document at the printer's resolution.
//
//   zpl-print-check CAPTURE DOCUMENT.zpl --dpi D --size WxH [--made-for D] [--png PREFIX]
//   zpl-print-check PICTURE.png DOCUMENT.zpl --dpi D --size WxH
//
// A PNG is a Last Label picture: it must be the document's last picture.
//
// Each captured label must be the picture of the document's label in the
// same place, dot for dot (the captured graphic's padding blank), printed
// as many times as the label's quantity (serial copies once each). Prints
//   labels N printed P
//   ink WIDTHxHEIGHT in     (the first label's inked box, in inches)
// and writes PREFIX-N.png, the captured pictures as printed, for barcode
// readers. Exit status 0 when every label matches.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "label/interpreter.h"
#include "label_reader.h"

namespace {

// The whole file, or empty.
std::vector<uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A captured label as printed: the TSPL graphic as it is, a ZPL graphic
// under ^POI turned back as the printer turns it.
preview::Image printed_picture(const preview::Label& label) {
  return label.inverted ? preview::render_label(label) : preview::render_bitmap(label);
}

// Writes a 1-bit picture as a gray PNG (black ink), for zbarimg and ZXingReader.
bool write_png(const std::string& path, const preview::Image& image) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_invert_mono(png);
  const size_t stride = preview::image_stride(image);
  for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.bits.data() + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

// The dots where the captured picture and the interpreter's differ: over
// the interpreter's picture, and any ink of the capture beyond it.
long differing_dots(const preview::Image& printed, const label::Bitmap& drawn) {
  long differ = 0;
  for (uint32_t y = 0; y < std::max<uint32_t>(printed.height, uint32_t(drawn.height)); ++y)
    for (uint32_t x = 0; x < std::max<uint32_t>(printed.width, uint32_t(drawn.width)); ++x) {
      const bool a = x < printed.width && y < printed.height && preview::image_dot(printed, x, y);
      const bool b = label::dot_at(drawn, int(x), int(y));
      differ += a != b;
    }
  return differ;
}

// The inked box of a picture in dots: width and height (0 when blank).
void ink_box(const preview::Image& image, uint32_t& width, uint32_t& height) {
  uint32_t x0 = image.width, y0 = image.height, x1 = 0, y1 = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (preview::image_dot(image, x, y)) {
        x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
        y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
      }
  width = x1 > x0 ? x1 - x0 : 0;
  height = y1 > y0 ? y1 - y0 : 0;
}

// A PNG picture read as 1-bit dots (dark pixels inked); false when unreadable.
bool read_png_picture(const char* path, preview::Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return false;
  png.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> gray(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, gray.data(), 0, nullptr)) return false;
  image.width = png.width;
  image.height = png.height;
  image.bits.assign(preview::image_stride(image) * image.height, 0);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (gray[size_t(y) * image.width + x] < 128)
        image.bits[y * preview::image_stride(image) + x / 8] |= uint8_t(0x80 >> (x % 8));
  return true;
}

// The Last Label picture against the document's last picture.
int check_last_label(const char* path, const label::RenderResult& drawn) {
  preview::Image image;
  if (!read_png_picture(path, image)) {
    std::printf("FAULT: %s is no PNG picture\n", path);
    return 1;
  }
  if (drawn.pictures.empty()) {
    std::printf("FAULT: the document has no picture\n");
    return 1;
  }
  const label::Bitmap& last = drawn.pictures.back().bitmap;
  const long differ = differing_dots(image, last);
  std::printf("picture %ux%u, %ld dots differ\n", image.width, image.height, differ);
  return differ == 0 && image.width == uint32_t(last.width) && image.height == uint32_t(last.height) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zpl-print-check CAPTURE DOCUMENT --dpi D --size WxH [--made-for D] [--png PREFIX]\n");
    return 2;
  }
  int dpi = 203, madeFor = 0, width = 0, height = 0;
  std::string prefix;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--dpi") == 0) dpi = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--made-for") == 0) madeFor = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--size") == 0) std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    else if (std::strcmp(argv[i], "--png") == 0) prefix = argv[i + 1];
  }
  const std::vector<uint8_t> capture = read_file(argv[1]);
  const std::vector<uint8_t> document = read_file(argv[2]);
  const preview::StreamReport report = preview::read_label_stream(capture.data(), capture.size());
  label::RenderOptions options;
  options.dots_per_mm = dpi / 25.4;
  options.width_dots = width;
  options.height_dots = height;
  options.max_pictures_per_label = 10000;
  if (madeFor > 0 && madeFor != dpi) options.made_for_dots_per_mm = madeFor / 25.4;
  const label::RenderResult drawn = label::render_zpl(document.data(), document.size(), options);
  const size_t nameLength = std::strlen(argv[1]);
  if (nameLength > 4 && std::strcmp(argv[1] + nameLength - 4, ".png") == 0) return check_last_label(argv[1], drawn);

  int faults = 0;
  long long printed = 0;
  if (report.labels.size() != drawn.pictures.size()) {
    std::printf("FAULT: %zu labels captured, the document has %zu pictures\n", report.labels.size(),
                drawn.pictures.size());
    ++faults;
  }
  for (size_t i = 0; i < report.labels.size() && i < drawn.pictures.size(); ++i) {
    const preview::Label& label = report.labels[i];
    const label::LabelPicture& picture = drawn.pictures[i];
    const preview::Image image = printed_picture(label);
    printed += label.copies;
    if (!label.decoded) {
      std::printf("FAULT: label %zu: its graphic could not be read\n", i + 1);
      ++faults;
      continue;
    }
    const long differ = differing_dots(image, picture.bitmap);
    if (differ != 0) {
      std::printf("FAULT: label %zu: %ld dots differ from the interpreter's picture\n", i + 1, differ);
      ++faults;
    }
    const long long times = picture.serial ? 1 : picture.quantity;
    if (label.copies != times) {
      std::printf("FAULT: label %zu printed %lld times, its quantity is %lld\n", i + 1,
                  static_cast<long long>(label.copies), times);
      ++faults;
    }
    if (!prefix.empty() && !write_png(prefix + "-" + std::to_string(i + 1) + ".png", image)) {
      std::printf("FAULT: cannot write %s-%zu.png\n", prefix.c_str(), i + 1);
      ++faults;
    }
  }
  std::printf("labels %zu printed %lld\n", report.labels.size(), printed);
  if (!report.labels.empty()) {
    uint32_t inkWidth = 0, inkHeight = 0;
    ink_box(printed_picture(report.labels.front()), inkWidth, inkHeight);
    std::printf("ink %.4fx%.4f in\n", double(inkWidth) / dpi, double(inkHeight) / dpi);
  }
  return faults == 0 ? 0 : 1;
}
