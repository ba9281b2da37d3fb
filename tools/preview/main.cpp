// quillon-preview: checks a ZPL or TSPL printer stream label by label and
// writes a picture of each label.
//
//   quillon-preview [--bitmap] [--pbm] [--out PREFIX] [--quiet] [FILE|-]
//   quillon-preview --version
//
// Exit status: 0 every label well-formed, 1 any label malformed, 2 usage or I/O error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image_files.h"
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
};

// Prints the usage line on standard error.
void print_usage() {
  std::fputs("usage: quillon-preview [--bitmap] [--pbm] [--out PREFIX] [--quiet] [FILE|-]\n"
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

// Writes the picture of one label, when there is one; false on a write error.
bool write_picture(const preview::Label& label, const Options& options) {
  const preview::Image image = options.bitmap ? preview::render_bitmap(label) : preview::render_label(label);
  if (image.width == 0 || image.height == 0) return true;
  const std::string path =
      options.prefix + "-" + std::to_string(label.number) + (options.pbm ? ".pbm" : ".png");
  const bool written = options.pbm ? preview::write_pbm(path, image) : preview::write_png(path, image);
  if (!written) std::fprintf(stderr, "quillon-preview: cannot write %s\n", path.c_str());
  return written;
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
  bool written = true;
  size_t host = 0;
  for (const preview::Label& label : report.labels) {
    for (; host < report.hostCommands.size() && report.hostCommands[host].offset < label.offset; ++host)
      print_host_command(report.hostCommands[host], options);
    if (!options.quiet) std::printf("%s\n", preview::summary_line(label).c_str());
    written = write_picture(label, options) && written;
  }
  for (; host < report.hostCommands.size(); ++host) print_host_command(report.hostCommands[host], options);
  if (!written) return kUsageOrIoError;
  return report.problems.empty() ? 0 : 1;
}
