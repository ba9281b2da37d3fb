// Host commands in a printer stream: the status queries and immediate
// commands a host sends besides labels are read as what they are, wherever
// the printer takes them; anything else stays a fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview_fixtures.h"

namespace {

// The smallest ZPL label the ZPL printer takes: a one-byte white graphic.
const std::string kZpl =
    "^XA^PW8^LL1^FO0,0^GFA,1,1,1,:Z64:eJxjAAAAAQAB:1E74^FS^PQ1^XZ\r\n";
// The smallest TSPL label: one byte of white bitmap (a 1 bit is white).
const std::string kTspl = std::string("SIZE 1 mm,1 mm\r\nCLS\r\nBITMAP 0,0,1,1,0,") + "\xff" + "\r\nPRINT 1,1\r\n";

struct Case {
  const char* name;
  std::string stream;
  size_t labels;                    // labels read
  std::vector<std::string> shown;   // host commands found, in order
  bool wellFormed;                  // no problem at all
  size_t firstLabelOffset;          // where label 1 starts (when wellFormed)
};

const Case kCases[] = {
    // What the printer application sends on a job's connection.
    {"zpl status query before the label", "~HS" + kZpl, 1, {"~HS"}, true, 3},
    {"zpl query with a line end", "~HS\r\n" + kZpl, 1, {"~HS"}, true, 5},
    {"zpl query in lower case", "~hs" + kZpl, 1, {"~HS"}, true, 3},
    {"zpl identification and error query", "~HI~HQES\r\n" + kZpl, 1, {"~HI", "~HQES"}, true, 10},
    {"zpl query inside a label format", "^XA~HS" + kZpl.substr(3), 1, {"~HS"}, true, 0},
    {"zpl queries between and after labels", kZpl + "~HS" + kZpl + "~HM", 2, {"~HS", "~HM"}, true, 0},
    {"tspl status poll before the label", "\x1b!?" + kTspl, 1, {"<ESC>!?"}, true, 3},
    {"tspl reset and model name first", "\x1b!R~!T\r\n" + kTspl, 1, {"<ESC>!R", "~!T"}, true, 8},
    {"tspl detailed status between labels", kTspl + "\x1b!S" + kTspl + "\x1b!?", 2, {"<ESC>!S", "<ESC>!?"}, true, 0},
    {"tspl poll between commands of a label", "SIZE 1 mm,1 mm\r\n\x1b!?" + kTspl.substr(16), 1, {"<ESC>!?"}, true, 0},
    // Still strict about everything else.
    {"zpl unknown host command", "~HX" + kZpl, 1, {}, false, 0},
    {"zpl query with parameters", "~HS5" + kZpl, 1, {}, false, 0},
    {"zpl unknown ~HQ query", "~HQZZ" + kZpl, 1, {}, false, 0},
    {"tspl query in a zpl stream", kZpl + "\x1b!?", 1, {}, false, 0},
    {"zpl query in a tspl stream", kTspl + "~HS", 2, {}, false, 0},  // a second label, unsized
    {"tspl reset inside a label", "SIZE 1 mm,1 mm\r\n\x1b!R" + kTspl.substr(16), 1, {"<ESC>!R"}, false, 0},
    {"tspl poll inside a command line", "SIZE 1 mm,1 mm\r\nCLS\x1b!?" + kTspl.substr(19), 1, {}, false, 0},
    {"unknown escape", "\x1b!X" + kTspl, 0, {}, false, 0},
    {"zpl queries only", "~HS~HS", 0, {"~HS", "~HS"}, false, 0},
    {"tspl poll only", "\x1b!?", 0, {"<ESC>!?"}, false, 0},
};

class HostCommands : public testing::TestWithParam<Case> {};

TEST_P(HostCommands, AreReadAsWhatTheyAre) {
  const Case& c = GetParam();
  const preview::StreamReport report = preview_test::read_stream(c.stream);
  std::vector<std::string> shown;
  for (const preview::HostCommand& command : report.hostCommands) shown.push_back(command.shown);
  EXPECT_EQ(shown, c.shown);
  ASSERT_EQ(report.labels.size(), c.labels);
  EXPECT_EQ(report.problems.empty(), c.wellFormed)
      << (report.problems.empty() ? "" : report.problems[0].message);
  if (!c.wellFormed || c.labels == 0) return;
  EXPECT_EQ(report.labels[0].offset, c.firstLabelOffset);
  for (const preview::Label& label : report.labels) {
    EXPECT_TRUE(label.decoded);
    EXPECT_EQ(label.bitmap, std::vector<uint8_t>{0x00});
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, HostCommands, testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// Real filter output behind the queries the application sends reads exactly
// as without them: same labels, same bitmaps.
TEST(HostCommandsBeforeFilterOutput, ChangeNothingElse) {
  const std::vector<testing_support::RasterPage> pages = {preview_test::pattern_page(64, 24, 1)};
  const struct {
    const char* filter;
    const char* query;
  } runs[] = {{ZPL_FILTER, "~HS"}, {TSPL_FILTER, "\x1b!?"}};
  for (const auto& run : runs) {
    const std::string output = preview_test::run_filter(run.filter, pages, "");
    const preview::StreamReport plain = preview_test::read_stream(output);
    const preview::StreamReport queried = preview_test::read_stream(run.query + output);
    ASSERT_TRUE(plain.problems.empty()) << run.filter;
    EXPECT_TRUE(queried.problems.empty()) << run.filter << ": " << queried.problems[0].message;
    ASSERT_EQ(queried.labels.size(), plain.labels.size());
    EXPECT_EQ(queried.labels[0].bitmap, plain.labels[0].bitmap);
    EXPECT_EQ(queried.labels[0].length, plain.labels[0].length);
    EXPECT_EQ(queried.hostCommands.size(), 1u);
  }
}

}  // namespace
