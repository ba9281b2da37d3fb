// quillon-preview: checks a ZPL or TSPL printer stream label by label and
// writes a picture of each label.
//
//   quillon-preview [--bitmap] [--pbm] [--out PREFIX] [--quiet] [--dpi N | --dpmm N]
//                   [--size WxH(mm|in)] [--pdf FILE] [FILE|-]
//   quillon-preview --version
//
// ZPL labels are drawn by the interpreter (text, barcodes, shapes,
// graphics); the strict reader still checks every label and its graphic
// field. TSPL labels are drawn from their graphic.
//
// Exit status: 0 every label well-formed ZPL or TSPL, 1 any label malformed
// (what the interpreter could not draw is reported but is no fault of the
// stream's), 2 usage or I/O error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image_files.h"
#include "label/interpreter.h"
#include "label_pdf.h"
#include "label_reader.h"

namespace {

constexpr int kUsageOrIoError = 2;

struct Options {
  bool bitmap = false;
  bool pbm = false;
  bool quiet = false;
  bool version = false;
  std::string prefix = "label";
  std::string input = "-";
  std::string pdf;                 // "" = no PDF
  double dotsPerMm = 8.0;
  double widthMm = 0, heightMm = 0;  // 0 = the label's ^PW / ^LL
};

// The resolutions a printer of the project comes in: dots per inch and per mm.
struct Resolution {
  int dpi;
  int dpmm;
};
const Resolution kResolutions[] = {{152, 6}, {203, 8}, {300, 12}, {600, 24}};

// The dots per mm of a --dpi or --dpmm value; 0 when it is none of the table's.
double resolution_of(const std::string& value, bool perInch) {
  for (const Resolution& row : kResolutions)
    if (value == std::to_string(perInch ? row.dpi : row.dpmm)) return row.dpmm;
  return 0;
}

// Reads "WxH" followed by "mm" or "in" into millimetres; false when malformed.
bool parse_size(const std::string& text, double& widthMm, double& heightMm) {
  double width = 0, height = 0;
  char unit[3] = {0, 0, 0};
  int used = 0;
  if (std::sscanf(text.c_str(), "%lfx%lf%2[a-z]%n", &width, &height, unit, &used) != 3 || size_t(used) != text.size())
    return false;
  const std::string units = unit;
  const double factor = units == "mm" ? 1.0 : units == "in" ? 25.4 : 0.0;
  if (factor == 0 || !(width > 0 && height > 0 && width <= 2000 && height <= 2000 / factor * 25.4)) return false;
  widthMm = width * factor;
  heightMm = height * factor;
  return true;
}

// Prints the usage line on standard error.
void print_usage() {
  std::fputs("usage: quillon-preview [--bitmap] [--pbm] [--out PREFIX] [--quiet] [--dpi 203|300|600 | --dpmm 6|8|12|24]\n"
             "                       [--size WxH(mm|in)] [--pdf FILE] [FILE|-]\n"
             "       quillon-preview --version\n",
             stderr);
}

// Reads the command line; false on a usage error.
bool parse_arguments(int argc, char* argv[], Options& options) {
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--bitmap") {
      options.bitmap = true;
    } else if (argument == "--pbm") {
      options.pbm = true;
    } else if (argument == "--quiet") {
      options.quiet = true;
    } else if (argument == "--version" && argc == 2) {
      options.version = true;
    } else if (argument == "--out" && i + 1 < argc && argv[i + 1][0] != '\0') {
      options.prefix = argv[++i];
    } else if (argument == "--pdf" && i + 1 < argc && argv[i + 1][0] != '\0') {
      options.pdf = argv[++i];
    } else if ((argument == "--dpi" || argument == "--dpmm") && i + 1 < argc) {
      options.dotsPerMm = resolution_of(argv[++i], argument == "--dpi");
      if (options.dotsPerMm == 0) return false;
    } else if (argument == "--size" && i + 1 < argc) {
      if (!parse_size(argv[++i], options.widthMm, options.heightMm)) return false;
    } else if ((argument == "-" || argument.compare(0, 1, "-") != 0) && !haveInput && !argument.empty()) {
      options.input = argument;
      haveInput = true;
    } else {
      return false;
    }
  }
  return true;
}

// Reads all of a stream; false on a read error.
bool read_all(FILE* file, std::vector<uint8_t>& bytes) {
  uint8_t buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  return !std::ferror(file);
}

// Reads the input named on the command line ("-" is standard input).
bool read_input(const std::string& name, std::vector<uint8_t>& bytes) {
  if (name == "-") return read_all(stdin, bytes);
  FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return false;
  const bool ok = read_all(file, bytes);
  std::fclose(file);
  return ok;
}

// Whether the reader already reported the interpreter's message: an unknown
// tilde command, which both find (shown once).
bool reported_by_reader(const label::Message& message, const preview::StreamReport& report) {
  if (message.text.compare(0, 16, "unknown command ") != 0) return false;
  for (const preview::Problem& problem : report.problems)
    if (problem.offset == message.offset) return true;
  return false;
}

// The interpreter's bitmap as a preview image (both pack 8 dots a byte, MSB leftmost).
preview::Image image_of(const label::Bitmap& bitmap) {
  preview::Image image;
  image.width = uint32_t(bitmap.width);
  image.height = uint32_t(bitmap.height);
  image.bits = bitmap.bits;
  return image;
}

// The path of a picture: PREFIX-N.png, PREFIX-N-C.png for copy C > 0.
std::string picture_path(const Options& options, int label, int copy) {
  return options.prefix + "-" + std::to_string(label) + (copy > 0 ? "-" + std::to_string(copy) : "") +
         (options.pbm ? ".pbm" : ".png");
}

// Writes one picture; false on a write error.
bool write_image(const preview::Image& image, const std::string& path, const Options& options) {
  if (image.width == 0 || image.height == 0) return true;
  const bool written = options.pbm ? preview::write_pbm(path, image) : preview::write_png(path, image);
  if (!written) std::fprintf(stderr, "quillon-preview: cannot write %s\n", path.c_str());
  return written;
}

// Writes the pictures of one label: the interpreter's drawing of a ZPL label
// (each copy whose serial fields differ), else the reader's; false on a write error.
bool write_pictures(const preview::Label& label, const label::RenderResult& drawn, const Options& options,
                    std::vector<const label::Bitmap*>& pages) {
  if (options.bitmap || label.language != preview::Language::Zpl) {
    const preview::Image image = options.bitmap ? preview::render_bitmap(label) : preview::render_label(label);
    return write_image(image, picture_path(options, label.number, 0), options);
  }
  bool written = true;
  for (const label::LabelPicture& picture : drawn.pictures) {
    if (picture.label != label.number || picture.bitmap.width == 0) continue;
    written = write_image(image_of(picture.bitmap), picture_path(options, label.number, picture.copy), options) && written;
    pages.push_back(&picture.bitmap);
  }
  return written;
}

// The interpreter's options for the command line.
label::RenderOptions render_options(const Options& options) {
  label::RenderOptions render;
  render.dots_per_mm = options.dotsPerMm;
  render.width_dots = int(options.widthMm * options.dotsPerMm + 0.5);
  render.height_dots = int(options.heightMm * options.dotsPerMm + 0.5);
  return render;
}

// The label with the size of its drawing where it states none (no ^PW or
// ^LL), in dots at 8 per mm as its summary gives them.
preview::Label with_drawn_size(const preview::Label& label, const label::RenderResult& drawn, const Options& options) {
  preview::Label sized = label;
  for (const label::LabelPicture& picture : drawn.pictures) {
    if (picture.label != label.number || picture.copy != 0) continue;
    const auto dots = [&](int side) { return int32_t(side * 8.0 / options.dotsPerMm + 0.5); };
    if (sized.widthDots == 0) sized.widthDots = dots(picture.bitmap.width);
    if (sized.heightDots == 0) sized.heightDots = dots(picture.bitmap.height);
    break;
  }
  return sized;
}

// One line for a host command, unless quiet.
void print_host_command(const preview::HostCommand& command, const Options& options) {
  if (!options.quiet)
    std::printf("host command %s at byte %zu: %s\n", command.shown.c_str(), command.offset, command.meaning.c_str());
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  if (!parse_arguments(argc, argv, options)) {
    print_usage();
    return kUsageOrIoError;
  }
  if (options.version) {
    std::printf("quillon-preview %s\n", QUILLON_VERSION);
    return 0;
  }
  std::vector<uint8_t> stream;
  if (!read_input(options.input, stream)) {
    std::fprintf(stderr, "quillon-preview: cannot read %s: %s\n", options.input.c_str(), std::strerror(errno));
    return kUsageOrIoError;
  }
  const preview::StreamReport report = preview::read_label_stream(stream.data(), stream.size());
  for (const preview::Problem& problem : report.problems)
    std::fprintf(stderr, "label %d, byte %zu: %s\n", problem.label, problem.offset, problem.message.c_str());
  label::RenderResult drawn;
  const bool zpl = !report.labels.empty() && report.labels[0].language == preview::Language::Zpl;
  if (zpl) drawn = label::render_zpl(stream.data(), stream.size(), render_options(options));
  for (const label::Message& message : drawn.messages)
    if (!reported_by_reader(message, report))
      std::fprintf(stderr, "label %d, byte %zu: %s\n", message.label, message.offset, message.text.c_str());
  std::vector<const label::Bitmap*> pages;
  bool written = true;
  size_t host = 0;
  for (const preview::Label& label : report.labels) {
    for (; host < report.hostCommands.size() && report.hostCommands[host].offset < label.offset; ++host)
      print_host_command(report.hostCommands[host], options);
    if (!options.quiet) std::printf("%s\n", preview::summary_line(with_drawn_size(label, drawn, options)).c_str());
    written = write_pictures(label, drawn, options, pages) && written;
  }
  if (!options.pdf.empty() && pages.empty()) {
    std::fprintf(stderr, "quillon-preview: no ZPL label drawn: %s not written\n", options.pdf.c_str());
    written = false;
  } else if (!options.pdf.empty() && !preview::write_pdf(options.pdf, pages, options.dotsPerMm)) {
    std::fprintf(stderr, "quillon-preview: cannot write %s\n", options.pdf.c_str());
    written = false;
  }
  for (; host < report.hostCommands.size(); ++host) print_host_command(report.hostCommands[host], options);
  if (!written) return kUsageOrIoError;
  return report.problems.empty() && !report.labels.empty() ? 0 : 1;
}
