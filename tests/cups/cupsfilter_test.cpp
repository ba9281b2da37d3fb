// A PDF label through the real CUPS chain: cupsfilter runs the PPD's whole
// filter chain (pdftopdf, gstoraster and our filter), and the label preview
// reader decodes what would go to the printer. The label's black rectangles
// must come out where the PDF put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "label_reader.h"
#include "process.h"

using namespace testing_support;

namespace {

constexpr double kDotsPerPoint = 203.0 / 72.0;
// Dots next to an edge of a shape may go either way (rasterisation, rounding).
constexpr double kToleranceDots = 2.0;

// A black rectangle of label.ps in points, from the label's top-left corner.
struct Rect {
  double left, top, right, bottom;
};
const Rect kShapes[] = {
    {36, 36, 108, 108},    // square
    {36, 216, 252, 234},   // bar
    {216, 360, 252, 396},  // block
};

struct Case {
  const char* name;
  const char* ppd;
  std::vector<std::string> options;  // cupsfilter -o values
  int copies;                        // cupsfilter -n
  preview::Language language;
  preview::Compression compression;
  int32_t x, y;  // where the graphic goes on the label, in dots
};

const Case kCases[] = {
    {"ZPL defaults", ZPL_PPD, {}, 1, preview::Language::Zpl, preview::Compression::Z64, 0, 0},
    {"ZPL offsets, copies", ZPL_PPD, {"Horizontal=16", "Vertical=8"}, 3, preview::Language::Zpl,
     preview::Compression::Z64, 16, 8},
    {"TSPL defaults", TSPL_PPD, {}, 1, preview::Language::Tspl, preview::Compression::Raw, 0, 0},
    {"TSPL compressed, copies", TSPL_PPD, {"TransferSpeed=1"}, 2, preview::Language::Tspl,
     preview::Compression::Zlib, 0, 0},
};

// Runs the PPD's chain on the PDF; our filters come from the private ServerBin.
ProcessResult run_cupsfilter(const Case& testCase, const std::string& pdf) {
  std::vector<std::string> args = {"-e", "-p", testCase.ppd, "-m", "printer/quillon-test",
                                   "-n", std::to_string(testCase.copies)};
  for (const std::string& option : testCase.options) {
    args.push_back("-o");
    args.push_back(option);
  }
  args.push_back(pdf);
  return run_process(CUPSFILTER, args, {{"CUPS_SERVERBIN", SERVERBIN}});
}

// Distance in dots from the dot's centre to the edge of the shape, signed:
// negative inside, positive outside (the larger of the two axis distances).
double edge_distance(const Rect& shape, uint32_t x, uint32_t y) {
  const double cx = x + 0.5, cy = y + 0.5;
  const double dx = std::max(shape.left * kDotsPerPoint - cx, cx - shape.right * kDotsPerPoint);
  const double dy = std::max(shape.top * kDotsPerPoint - cy, cy - shape.bottom * kDotsPerPoint);
  return std::max(dx, dy);
}

// Whether the dot must be black (1), white (0), or may be either (-1).
int expected_dot(uint32_t x, uint32_t y) {
  for (const Rect& shape : kShapes) {
    const double distance = edge_distance(shape, x, y);
    if (distance < -kToleranceDots) return 1;
    if (distance <= kToleranceDots) return -1;
  }
  return 0;
}

// Counts the dots that contradict the shapes, reporting the first few.
int count_wrong_dots(const preview::Image& image) {
  int wrong = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const int expected = expected_dot(x, y);
      if (expected < 0 || int(preview::image_dot(image, x, y)) == expected) continue;
      if (++wrong <= 5) ADD_FAILURE() << "dot " << x << "," << y << " should be " << (expected ? "black" : "white");
    }
  return wrong;
}

TEST(CupsFilter, PdfLabelComesOutWithItsShapesInPlace) {
  for (const Case& testCase : kCases) {
    SCOPED_TRACE(testCase.name);
    ProcessResult result = run_cupsfilter(testCase, LABEL_PDF);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    ASSERT_FALSE(result.out.empty()) << result.err;

    const auto* data = reinterpret_cast<const uint8_t*>(result.out.data());
    preview::StreamReport report = preview::read_label_stream(data, result.out.size());
    for (const preview::Problem& problem : report.problems)
      ADD_FAILURE() << "label " << problem.label << " at " << problem.offset << ": " << problem.message;
    ASSERT_EQ(report.labels.size(), 1u);
    const preview::Label& label = report.labels[0];
    EXPECT_TRUE(label.wellFormed);
    EXPECT_EQ(label.language, testCase.language);
    EXPECT_EQ(label.compression, testCase.compression);
    // The copies reach the filter in the raster header and the printer in the label.
    EXPECT_EQ(label.copies, testCase.copies);
    // A 4 x 6 in label: 102 x 152 mm at 8 dots per mm.
    EXPECT_EQ(label.widthDots, 816);
    EXPECT_EQ(label.heightDots, 1216);
    EXPECT_EQ(label.x, testCase.x);
    EXPECT_EQ(label.y, testCase.y);
    // The raster of a 4 x 6 in page at 203 dpi: 812 x 1218 dots.
    EXPECT_EQ(label.bytesPerRow, 102u);
    EXPECT_EQ(label.rows, 1218u);
    ASSERT_TRUE(label.decoded);
    EXPECT_EQ(count_wrong_dots(preview::render_bitmap(label)), 0);
  }
}

}  // namespace
