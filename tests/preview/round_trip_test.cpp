// Raster -> filter -> preview reader gives back the conversion's bitmap, at
// the job's offset and with the page's size, in every print mode.
#include <gtest/gtest.h>

#include <tuple>

#include "preview_fixtures.h"

namespace {

using preview::Compression;

struct Output {
  const char* name;
  const char* filter;
  const char* options;  // added to the job's options
  Compression compression;
  bool inverted;        // ^POI: the label prints turned by 180 degrees
};

const Output kOutputs[] = {
    {"Z64", ZPL_FILTER, "", Compression::Z64, true},
    {"TsplRaw", TSPL_FILTER, "TransferSpeed=0", Compression::Raw, false},
    {"TsplZlib", TSPL_FILTER, "TransferSpeed=1", Compression::Zlib, false},
};

// Shows an output by its name in test output.
void PrintTo(const Output& output, std::ostream* out) { *out << output.name; }

class RoundTrip : public testing::TestWithParam<std::tuple<Output, int>> {};

TEST_P(RoundTrip, ReaderGetsBackTheConvertedBitmapOfEveryPage) {
  const auto& [output, mode] = GetParam();
  // Widths that are not a multiple of 8; the second page asks for 3 copies.
  const std::vector<testing_support::RasterPage> pages = {preview_test::pattern_page(100, 40, 1),
                                                          preview_test::pattern_page(61, 33, 2, 3)};
  const std::string options = std::string(output.options) + " PrintMode=" + std::to_string(mode) +
                              " Horizontal=16 Vertical=-8";
  const preview::StreamReport report =
      preview_test::read_stream(preview_test::run_filter(output.filter, pages, options));

  for (const preview::Problem& problem : report.problems)
    ADD_FAILURE() << "label " << problem.label << ", byte " << problem.offset << ": " << problem.message;
  ASSERT_EQ(report.labels.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("label " + std::to_string(i + 1));
    const preview::Label& label = report.labels[i];
    const auto& header = pages[i].header;
    EXPECT_TRUE(label.wellFormed);
    EXPECT_EQ(label.widthDots, 480);  // the built-in 60 x 40 mm
    EXPECT_EQ(label.heightDots, 320);
    EXPECT_EQ(label.inverted, output.inverted);
    EXPECT_EQ(label.copies, header.NumCopies);
    EXPECT_EQ(label.compression, output.compression);
    EXPECT_EQ(label.x, 16);
    EXPECT_EQ(label.y, -8);
    EXPECT_EQ(label.bytesPerRow, (header.cupsWidth + 7) / 8);
    EXPECT_EQ(label.rows, header.cupsHeight);
    ASSERT_TRUE(label.decoded);
    EXPECT_EQ(label.bitmap, preview_test::converted_bitmap(pages[i], mode));
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrintModes, RoundTrip,
                         testing::Combine(testing::ValuesIn(kOutputs), testing::Range(0, 5)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "Mode" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
