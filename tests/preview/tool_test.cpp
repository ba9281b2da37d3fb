// quillon-preview as a program: its pictures, its messages and its exit status.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <sstream>

#include "preview_fixtures.h"
#include "process.h"

namespace {

// A black page of 40 x 16 dots.
std::vector<testing_support::RasterPage> black_page() { return {testing_support::uniform_page(40, 16, 0)}; }

// The gray pixels of a PNG file (0 black, 255 white), with its size.
struct GrayPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// Reads a PNG back with libpng.
GrayPicture read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  GrayPicture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_GRAY;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) return GrayPicture{};
  picture.width = image.width;
  picture.height = image.height;
  return picture;
}

// Lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct PictureCase {
  const char* name;
  const char* filter;
  const char* options;
  bool turned;  // the label prints turned by 180 degrees
};

// Shows a case by its name in test output.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class Picture : public testing::TestWithParam<PictureCase> {};

// The block lies at x -8..31 (clipped to 0..31) and y 4..19 of the 480 x 320 label.
TEST_P(Picture, PngShowsTheLabelAsPrinted) {
  const PictureCase& c = GetParam();
  const std::string stream = preview_test::run_filter(c.filter, black_page(), c.options);
  const std::string prefix = testing_support::scratch_path(std::string("picture-") + c.name);
  const auto result = testing_support::run_process(PREVIEW_TOOL, {"--quiet", "--out", prefix}, {}, stream);
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  const GrayPicture picture = read_png(prefix + "-1.png");
  ASSERT_EQ(picture.width, 480u);
  ASSERT_EQ(picture.height, 320u);
  for (uint32_t py = 0; py < picture.height; ++py)
    for (uint32_t px = 0; px < picture.width; ++px) {
      const uint32_t x = c.turned ? 479 - px : px, y = c.turned ? 319 - py : py;
      const bool dot = x < 32 && y >= 4 && y < 20;
      ASSERT_EQ(picture.pixels[size_t(py) * picture.width + px], dot ? 0 : 255) << "at " << px << "," << py;
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, Picture,
                         testing::Values(PictureCase{"Zpl", ZPL_FILTER, "PrintMode=0 Horizontal=-8 Vertical=4", true},
                                         PictureCase{"Tspl", TSPL_FILTER,
                                                     "PrintMode=0 Horizontal=-8 Vertical=4 TransferSpeed=1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bare bitmap as PBM from standard input (lines ending in LF alone are
// ZPL as valid as CR LF), and a problem in the agreed form.
TEST(CommandLine, BitmapPbmAndProblemLines) {
  std::string stream = preview_test::run_filter(ZPL_FILTER, black_page(), "PrintMode=0");
  for (size_t at = stream.find("\r\n"); at != std::string::npos; at = stream.find("\r\n", at)) stream.erase(at, 1);
  const std::string prefix = testing_support::scratch_path("bare");
  const auto result = testing_support::run_process(
      PREVIEW_TOOL, {"--bitmap", "--pbm", "--quiet", "--out", prefix, "-"}, {}, stream);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // 40 dots wide: 5 bytes per row, 16 rows, every dot black.
  EXPECT_EQ(testing_support::read_file(prefix + "-1.pbm"), "P4\n40 16\n" + std::string(80, '\xFF'));

  const size_t crc = stream.find(':', stream.find(":Z64:") + 5) + 1;
  stream[crc] = stream[crc] == '0' ? '1' : '0';
  const auto damaged = testing_support::run_process(PREVIEW_TOOL, {"--quiet", "--out", prefix, "-"}, {}, stream);
  EXPECT_EQ(damaged.exitStatus, 1);
  const std::vector<std::string> problems = lines_of(damaged.err);
  ASSERT_FALSE(problems.empty()) << damaged.err;  // the reader's line first, then the interpreter's
  EXPECT_EQ(problems[0].rfind("label 1, byte " + std::to_string(crc) + ": Z64 CRC is ", 0), 0u) << problems[0];
}

struct ExitCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  int exitStatus;
};

// Exit status: 0 all well-formed, 1 any malformed or no label, 2 usage or I/O.
TEST(CommandLine, ExitStatus) {
  const std::string good = preview_test::run_filter(TSPL_FILTER, black_page(), "PrintMode=0");
  const std::string prefix = testing_support::scratch_path("status");
  const ExitCase cases[] = {
      {"well-formed", {"--out", prefix}, good, 0},
      {"no label", {"--out", prefix}, "", 1},
      {"cut short", {"--out", prefix, "-"}, good.substr(0, good.size() / 2), 1},
      {"unknown option", {"--nope"}, good, 2},
      {"--out without prefix", {"--out"}, good, 2},
      {"two inputs", {"a.zpl", "b.zpl"}, good, 2},
      {"missing file", {"--out", prefix, testing_support::scratch_path("missing.prn")}, good, 2},
      {"unwritable picture", {"--out", "/nonexistent-dir/label"}, good, 2},
  };
  for (const ExitCase& c : cases) {
    std::vector<std::string> args;
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    const auto result = testing_support::run_process(PREVIEW_TOOL, args, {}, c.input);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.name << "\n" << result.err;
  }
}

// --version names the project's version, the one the packages and PPDs carry.
TEST(CommandLine, Version) {
  const auto result = testing_support::run_process(PREVIEW_TOOL, {"--version"}, {}, "");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "quillon-preview " PROJECT_VERSION "\n");
}

// One summary line per label with size, settings and graphic.
TEST(CommandLine, SummaryLine) {
  const std::string stream = preview_test::run_filter(TSPL_FILTER, black_page(), "PrintMode=0 Horizontal=-8");
  const auto result = testing_support::run_process(
      PREVIEW_TOOL, {"--out", testing_support::scratch_path("summary")}, {}, stream);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out,
            "label 1: TSPL 60x40 mm (480x320 dots), speed 4, darkness 7, copies 1, graphic 5 bytes x 16 rows "
            "(40x16 dots) at -8,0, raw, 80 bytes sent\n");
}

// A ZPL label of text and a box is drawn by the interpreter at the chosen
// resolution and size, into a PNG and a PDF page of its true size.
TEST(CommandLine, ZplDrawnAtResolutionSizeAndIntoPdf) {
  const std::string stream = "^XA^FO0,0^GB24,12,12^FS^FO30,10^A0N,30^FDQuill^FS^XZ\r\n";
  const std::string prefix = testing_support::scratch_path("drawn");
  const std::string pdf = prefix + ".pdf";
  const auto result = testing_support::run_process(
      PREVIEW_TOOL, {"--quiet", "--dpi", "300", "--size", "20x10mm", "--pdf", pdf, "--out", prefix}, {}, stream);
  EXPECT_EQ(result.exitStatus, 0) << result.err;  // no ^PW, no ^LL: valid ZPL, sized by --size
  EXPECT_EQ(result.err, "");
  const GrayPicture picture = read_png(prefix + "-1.png");
  ASSERT_EQ(picture.width, 240u);  // 20 mm at 12 dots/mm
  ASSERT_EQ(picture.height, 120u);
  EXPECT_EQ(picture.pixels[0], 0);
  EXPECT_EQ(picture.pixels[11 * 240 + 23], 0);
  EXPECT_EQ(picture.pixels[12 * 240 + 24], 255);
  const auto info = testing_support::run_process("/usr/bin/pdfinfo", {pdf}, {}, "");
  ASSERT_EQ(info.exitStatus, 0) << info.err;
  EXPECT_NE(info.out.find("Page size:       56.6929 x 28.3465 pts"), std::string::npos) << info.out;  // 20 x 10 mm
  for (const char* bad : {"--dpi", "--dpmm", "--size"}) {
    const auto refused = testing_support::run_process(PREVIEW_TOOL, {bad, "7x"}, {}, stream);
    EXPECT_EQ(refused.exitStatus, 2) << bad;
  }
}

}  // namespace
