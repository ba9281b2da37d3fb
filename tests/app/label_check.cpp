// label-check: reads what a test printer captured with the preview reader
// (an independent reader of ZPL and TSPL) and checks it against what the
// test expects. Prints one line per fault; exit status 0 when all hold.
//
//   label-check FILE [--labels N] [--printed N] [--language zpl|tspl]
//               [--graphic WxH] [--darkness D] [--speed S] [--copies C]
//               [--compression z64|raw|zlib] [--rects X0,Y0,X1,Y1;...]
//               [--ink MIN,MAX] [--span MIN] [--label WxH] [--solid] [--command TEXT]
//               [--extent X0,Y0,X1,Y1] [--solid-box X0,Y0,X1,Y1] [--dots PICTURE.png]
//   label-check PICTURE.png --rects X0,Y0,X1,Y1;... [--turned 0|1] [--size WxH]
//
// A PNG is a Last Label picture: black pixels are printed dots, the label's
// graphic drawn from its top-left corner, turned by 180 degrees with
// --turned 1; --rects and --size are checked as for a graphic.
//
// --span: the black dots of each graphic reach across at least MIN of its
// width and of its height (0.9 for a page with a frame near its edges).
//
// --label is the ZPL label size in dots (^PW, ^LL); --solid wants every dot
// of each graphic black (a page filled edge to edge); --command wants TEXT
// in every label's commands (outside its graphic data).
// --ink bounds the share of black dots in each graphic. --labels counts label formats, --printed the labels they print (formats
// times their quantity). --rects gives the black rectangles of the expected
// picture in points from the top-left corner; every label's graphic must be
// black inside each (3 dots in from the edge) and white 3 dots away from all.
// --extent gives, in dots, the box from the first black dot to one past the
// last (each edge within 3 dots); --solid-box a box in dots that is all black.
// --dots wants each graphic to hold the picture dot for dot from its top-left
// corner (a pixel darker than 128 a black dot), as many rows as it has, and
// only white dots beside it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <png.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "label_reader.h"

namespace {

struct Rect {
  double x0, y0, x1, y1;  // dots
};

struct Expect {
  long labels = -1, printed = -1, darkness = -1, speed = -1, copies = -1, width = -1, height = -1;
  long labelWidth = -1, labelHeight = -1;
  bool solid = false;
  std::vector<std::string> commands;
  double inkMin = -1, inkMax = -1;  // share of the graphic's dots that are black
  double span = -1;                  // share of width and height the black dots reach across
  std::string language, compression;
  std::vector<Rect> rects;
  bool hasExtent = false, hasSolidBox = false;
  Rect extent{}, solidBox{};  // dots
  std::string dots;           // a picture the graphic holds dot for dot
};

int g_faults = 0;

void fault(const std::string& text) {
  std::printf("FAULT: %s\n", text.c_str());
  ++g_faults;
}

// "x0,y0,x1,y1;..." in points as rectangles in dots at 203 dpi.
std::vector<Rect> parse_rects(const std::string& text) {
  std::vector<Rect> rects;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ';')) {
    Rect r{};
    if (std::sscanf(item.c_str(), "%lf,%lf,%lf,%lf", &r.x0, &r.y0, &r.x1, &r.y1) != 4) continue;
    const double scale = 203.0 / 72.0;
    rects.push_back({r.x0 * scale, r.y0 * scale, r.x1 * scale, r.y1 * scale});
  }
  return rects;
}

// How far inside (positive) or outside (negative) of the rectangles a dot is.
double depth(const std::vector<Rect>& rects, double x, double y) {
  double best = -1e9;
  for (const Rect& r : rects) {
    const double d = std::min(std::min(x - r.x0, r.x1 - x), std::min(y - r.y0, r.y1 - y));
    best = std::max(best, d);
  }
  return best;
}

// "x0,y0,x1,y1" in dots.
bool parse_box(const std::string& text, Rect& box) {
  return std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf", &box.x0, &box.y0, &box.x1, &box.y1) == 4;
}

// The box around the black dots, and that the solid box is all black.
void check_boxes(const preview::Label& label, const Expect& expect) {
  const preview::Image image = preview::render_bitmap(label);
  const std::string name = "label " + std::to_string(label.number) + ": ";
  Rect found{1e9, 1e9, -1, -1};
  long whiteInSolid = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const bool black = preview::image_dot(image, x, y);
      if (black) found = {std::min(found.x0, double(x)), std::min(found.y0, double(y)),
                          std::max(found.x1, x + 1.0), std::max(found.y1, y + 1.0)};
      if (expect.hasSolidBox && !black && x >= expect.solidBox.x0 && x < expect.solidBox.x1 && y >= expect.solidBox.y0 &&
          y < expect.solidBox.y1)
        ++whiteInSolid;
    }
  auto box_text = [](const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "%.0f,%.0f,%.0f,%.0f", r.x0, r.y0, r.x1, r.y1);
    return std::string(text);
  };
  const Rect& want = expect.extent;
  if (expect.hasExtent && (std::fabs(found.x0 - want.x0) > 3 || std::fabs(found.y0 - want.y0) > 3 ||
                           std::fabs(found.x1 - want.x1) > 3 || std::fabs(found.y1 - want.y1) > 3))
    fault(name + "black dots span " + box_text(found) + ", expected " + box_text(want));
  if (whiteInSolid > 0)
    fault(name + std::to_string(whiteInSolid) + " white dots in " + box_text(expect.solidBox) + ", expected all black");
}

// How many of the dots away from the rectangles' edges differ from them;
// dot(x, y) tells whether the dot at x, y (page coordinates) is black.
template <typename Dot>
void compare_with_rects(const std::string& what, uint32_t width, uint32_t height, const std::vector<Rect>& rects,
                        Dot dot) {
  long wrong = 0, checked = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const double d = depth(rects, x + 0.5, y + 0.5);
      if (std::fabs(d) < 3) continue;
      ++checked;
      if (dot(x, y) != (d > 0)) ++wrong;
    }
  if (checked == 0 || wrong * 1000 > checked)
    fault(what + ": picture differs in " + std::to_string(wrong) + " of " + std::to_string(checked) + " dots");
}

// Compares the graphic with the rectangles, away from their edges.
void check_picture(const preview::Label& label, const std::vector<Rect>& rects) {
  const preview::Image image = preview::render_bitmap(label);
  compare_with_rects("label " + std::to_string(label.number), image.width, image.height, rects,
                     [&](uint32_t x, uint32_t y) { return preview::image_dot(image, x, y); });
}

// A PNG's pixels as 8-bit gray, read with libpng; false (and a message) when it cannot be read.
bool read_gray_png(const char* path, std::vector<uint8_t>& gray, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "label-check: cannot read %s: %s\n", path, image.message);
    return false;
  }
  image.format = PNG_FORMAT_GRAY;
  gray.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr)) {
    std::fprintf(stderr, "label-check: cannot decode %s: %s\n", path, image.message);
    return false;
  }
  width = image.width;
  height = image.height;
  return true;
}

// The graphic against a picture, dot for dot.
void check_dots(const preview::Label& label, const std::string& path) {
  std::vector<uint8_t> gray;
  uint32_t width = 0, height = 0;
  const std::string name = "label " + std::to_string(label.number) + ": ";
  if (!read_gray_png(path.c_str(), gray, width, height)) return fault(name + "no picture " + path);
  const preview::Image image = preview::render_bitmap(label);
  if (image.height != height || image.width < width)
    return fault(name + "graphic " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                 ", the picture " + std::to_string(width) + "x" + std::to_string(height));
  long wrong = 0, firstX = -1, firstY = -1;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const bool want = x < width && gray[size_t(y) * width + x] < 128;
      if (preview::image_dot(image, x, y) == want) continue;
      if (wrong++ == 0) firstX = long(x), firstY = long(y);
    }
  if (wrong > 0)
    fault(name + std::to_string(wrong) + " dots differ from " + path + ", the first at " + std::to_string(firstX) +
          "," + std::to_string(firstY));
}

// Checks a Last Label picture (a PNG, read with libpng) against the
// rectangles and its size; returns the exit status.
int check_png(const char* path, const Expect& expect, bool turned) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "label-check: cannot read %s: %s\n", path, image.message);
    return 2;
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> gray(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr)) {
    std::fprintf(stderr, "label-check: cannot decode %s: %s\n", path, image.message);
    return 2;
  }
  const uint32_t width = image.width, height = image.height;
  if (expect.width >= 0 && (long(width) != expect.width || long(height) != expect.height))
    fault("picture " + std::to_string(width) + "x" + std::to_string(height) + ", expected " +
          std::to_string(expect.width) + "x" + std::to_string(expect.height));
  // A page dot x, y is at the picture's x, y, or turned about its centre.
  compare_with_rects(path, width, height, expect.rects, [&](uint32_t x, uint32_t y) {
    const uint32_t px = turned ? width - 1 - x : x, py = turned ? height - 1 - y : y;
    return gray[size_t(py) * width + px] < 128;
  });
  std::printf("%s: %ux%u picture, %s\n", path, width, height, g_faults == 0 ? "ok" : "FAILED");
  return g_faults == 0 ? 0 : 1;
}

// The black dots' extent against the graphic's width and height.
void check_span(const preview::Label& label, double minimum) {
  const preview::Image image = preview::render_bitmap(label);
  long x0 = long(image.width), y0 = long(image.height), x1 = -1, y1 = -1;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (preview::image_dot(image, x, y)) {
        x0 = std::min(x0, long(x));
        x1 = std::max(x1, long(x));
        y0 = std::min(y0, long(y));
        y1 = std::max(y1, long(y));
      }
  const double across = x1 < 0 ? 0 : double(x1 - x0 + 1) / image.width;
  const double down = y1 < 0 ? 0 : double(y1 - y0 + 1) / image.height;
  if (across < minimum || down < minimum)
    fault("label " + std::to_string(label.number) + ": black dots span " + std::to_string(across) + " x " +
          std::to_string(down) + " of the label, expected at least " + std::to_string(minimum));
}

const char* compression_name(preview::Compression c) {
  switch (c) {
    case preview::Compression::Z64: return "z64";
    case preview::Compression::Raw: return "raw";
    case preview::Compression::Zlib: return "zlib";
    default: return "none";
  }
}

// The label's bytes without its graphic data (the commands only).
std::string label_commands(const preview::Label& label, const std::vector<uint8_t>& stream) {
  const std::string text(stream.begin() + long(label.offset), stream.begin() + long(label.offset + label.length));
  const size_t data = text.find(label.language == preview::Language::Zpl ? ":Z64:" : "BITMAP ");
  if (data == std::string::npos) return text;
  const size_t after = label.language == preview::Language::Zpl ? text.find("^PQ", data) : text.find("PRINT ", data);
  return text.substr(0, data) + (after != std::string::npos ? text.substr(after) : "");
}

// Every dot of the graphic (its stated width in bytes, all rows) is black,
// but for the padding bits beyond the expected width.
void check_solid(const preview::Label& label, long width) {
  const uint32_t columns = width > 0 ? uint32_t(width) : label.bytesPerRow * 8;
  long white = 0;
  for (uint32_t y = 0; y < label.rows && label.decoded; ++y)
    for (uint32_t x = 0; x < columns && x < label.bytesPerRow * 8; ++x)
      if ((label.bitmap[size_t(y) * label.bytesPerRow + x / 8] & (0x80 >> (x % 8))) == 0) ++white;
  if (!label.decoded || white > 0)
    fault("label " + std::to_string(label.number) + ": " + std::to_string(white) + " white dots, expected none");
}

void check_label(const preview::Label& label, const Expect& expect) {
  const std::string name = "label " + std::to_string(label.number) + ": ";
  if (!label.wellFormed) fault(name + "malformed");
  if (!expect.language.empty() && expect.language != (label.language == preview::Language::Zpl ? "zpl" : "tspl"))
    fault(name + "wrong language");
  if (expect.darkness >= 0 && (!label.hasDarkness || std::lround(label.darkness) != expect.darkness))
    fault(name + "darkness " + std::to_string(label.darkness) + ", expected " + std::to_string(expect.darkness));
  if (expect.speed >= 0 && (!label.hasSpeed || std::lround(label.speed) != expect.speed))
    fault(name + "speed " + std::to_string(label.speed) + ", expected " + std::to_string(expect.speed));
  if (expect.copies >= 0 && label.copies != expect.copies)
    fault(name + "copies " + std::to_string(label.copies) + ", expected " + std::to_string(expect.copies));
  if (expect.width >= 0 && (long(label.bytesPerRow * 8) < expect.width || long(label.bytesPerRow * 8) > expect.width + 7 ||
                            long(label.rows) != expect.height))
    fault(name + "graphic " + std::to_string(label.bytesPerRow * 8) + "x" + std::to_string(label.rows) +
          ", expected " + std::to_string(expect.width) + "x" + std::to_string(expect.height));
  if (!expect.compression.empty() && expect.compression != compression_name(label.compression))
    fault(name + "sent " + compression_name(label.compression) + ", expected " + expect.compression);
  if (!expect.rects.empty()) check_picture(label, expect.rects);
  if (expect.span >= 0) check_span(label, expect.span);
  if (expect.labelWidth >= 0 && (label.widthDots != expect.labelWidth || label.heightDots != expect.labelHeight))
    fault(name + "label " + std::to_string(label.widthDots) + "x" + std::to_string(label.heightDots) +
          " dots, expected " + std::to_string(expect.labelWidth) + "x" + std::to_string(expect.labelHeight));
  if (expect.solid) check_solid(label, expect.width);
  if (expect.hasExtent || expect.hasSolidBox) check_boxes(label, expect);
  if (!expect.dots.empty()) check_dots(label, expect.dots);
  if (expect.inkMin >= 0) {
    const preview::Image image = preview::render_bitmap(label);
    long black = 0;
    for (uint32_t y = 0; y < image.height; ++y)
      for (uint32_t x = 0; x < image.width; ++x) black += preview::image_dot(image, x, y) ? 1 : 0;
    const double share = image.width * image.height > 0 ? double(black) / (double(image.width) * image.height) : 0;
    if (share < expect.inkMin || share > expect.inkMax)
      fault(name + "black share " + std::to_string(share) + " outside " + std::to_string(expect.inkMin) + ".." +
            std::to_string(expect.inkMax));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: label-check FILE [options]\n", stderr);
    return 2;
  }
  Expect expect;
  bool turned = false;
  for (int i = 2; i < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--solid") {
      expect.solid = true;
      --i;  // takes no value
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "label-check: %s needs a value\n", key.c_str());
      return 2;
    }
    const std::string value = argv[i + 1];
    if (key == "--turned") turned = value == "1";
    else if (key == "--size") std::sscanf(value.c_str(), "%ldx%ld", &expect.width, &expect.height);
    else if (key == "--labels") expect.labels = std::atol(value.c_str());
    else if (key == "--printed") expect.printed = std::atol(value.c_str());
    else if (key == "--darkness") expect.darkness = std::atol(value.c_str());
    else if (key == "--speed") expect.speed = std::atol(value.c_str());
    else if (key == "--copies") expect.copies = std::atol(value.c_str());
    else if (key == "--language") expect.language = value;
    else if (key == "--compression") expect.compression = value;
    else if (key == "--graphic") std::sscanf(value.c_str(), "%ldx%ld", &expect.width, &expect.height);
    else if (key == "--rects") expect.rects = parse_rects(value);
    else if (key == "--span") expect.span = std::atof(value.c_str());
    else if (key == "--extent") expect.hasExtent = parse_box(value, expect.extent);
    else if (key == "--solid-box") expect.hasSolidBox = parse_box(value, expect.solidBox);
    else if (key == "--ink") std::sscanf(value.c_str(), "%lf,%lf", &expect.inkMin, &expect.inkMax);
    else if (key == "--label") std::sscanf(value.c_str(), "%ldx%ld", &expect.labelWidth, &expect.labelHeight);
    else if (key == "--command") expect.commands.push_back(value);
    else if (key == "--dots") expect.dots = value;
    else {
      std::fprintf(stderr, "label-check: unknown option %s\n", key.c_str());
      return 2;
    }
  }
  const std::string input = argv[1];
  if (input.size() > 4 && input.compare(input.size() - 4, 4, ".png") == 0) return check_png(argv[1], expect, turned);
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "label-check: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<uint8_t> stream((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // (The application's status queries ahead of a job are host commands the reader takes as such.)
  const preview::StreamReport report = preview::read_label_stream(stream.data(), stream.size());
  for (const preview::Problem& problem : report.problems)
    fault("label " + std::to_string(problem.label) + ", byte " + std::to_string(problem.offset) + ": " + problem.message);
  long printed = 0;
  for (const preview::Label& label : report.labels) {
    check_label(label, expect);
    const std::string commands = label_commands(label, stream);
    for (const std::string& command : expect.commands)
      if (commands.find(command) == std::string::npos)
        fault("label " + std::to_string(label.number) + ": no " + command);
    printed += long(label.copies);
  }
  if (expect.labels >= 0 && long(report.labels.size()) != expect.labels)
    fault(std::to_string(report.labels.size()) + " label formats, expected " + std::to_string(expect.labels));
  if (expect.printed >= 0 && printed != expect.printed)
    fault(std::to_string(printed) + " labels printed, expected " + std::to_string(expect.printed));
  std::printf("%s: %zu label formats, %ld labels printed, %zu bytes, %s\n", argv[1], report.labels.size(), printed,
              stream.size(), g_faults == 0 ? "ok" : "FAILED");
  return g_faults == 0 ? 0 : 1;
}
