// Job settings of both filters: built-in defaults, PPD defaults, job options.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame/log.h"
#include "frame/settings.h"
#include "ppd_file.h"
#include "raster_file.h"
#include "tspl/tspl_profile.h"
#include "zpl/zpl_profile.h"

using namespace testing_support;

namespace {

// Runs the filters' settings code in-process and compares the outcome with expected values. Each
// job goes through resolve, which prepares the PPD variable, the argument vector and the parsed
// option list, then calls set_pstops_options with the profile of the chosen filter. settings_of
// reduces the filled print_doc to a comparable Settings, and two tables of cases cover option
// handling and PPD defaults. The PPD variable belongs to the whole process, so resolve sets or
// clears it for every job to keep one case from leaking into the next. The log tests run the same
// resolve between InitLog and CloseLog and check the lines written.
enum Program { ZPL, TSPL };

// Differences between the filters for the same options come in through this profile, as resolve
// passes on nothing else that depends on the program.
const FilterProfile& profile_of(Program program) { return program == ZPL ? zpl::profile() : tspl::profile(); }

// The settings a job ends with, in a form tests can compare.
struct Settings {
  // The order matters: kBuiltIn, settings_of and the full rows in kPpdCases fill these fields by
  // position. As all are int, swapping two of them still compiles and compares the wrong values.
  int width, height, speed, darkness, dottedLine, mediaTracking, horizontal, vertical, mode, isZlib;
  // EXPECT_EQ relies on this operator. A field added to the struct but not compared here could
  // differ without failing a case.
  bool operator==(const Settings& o) const {
    return width == o.width && height == o.height && speed == o.speed && darkness == o.darkness &&
           dottedLine == o.dottedLine && mediaTracking == o.mediaTracking && horizontal == o.horizontal &&
           vertical == o.vertical && mode == o.mode && isZlib == o.isZlib;
  }
};

// GoogleTest finds this operator through the namespace of Settings and uses it to print both sides
// of a failed comparison.
std::ostream& operator<<(std::ostream& out, const Settings& s) {
  return out << s.width << "x" << s.height << " speed " << s.speed << " darkness " << s.darkness << " dotted "
             << s.dottedLine << " tracking " << s.mediaTracking << " offset " << s.horizontal << "," << s.vertical
             << " mode " << s.mode << " zlib " << s.isZlib;
}

// By position this reads 60 x 40 mm, speed 4, darkness 7, print mode 5, and 0 for dotted line,
// tracking, both offsets and compression.
const Settings kBuiltIn = {60, 40, 4, 7, 0, 0, 0, 0, 5, 0};

// kBuiltIn with a few fields changed.
Settings builtin_with(std::initializer_list<std::pair<int Settings::*, int>> changes) {
  // Works on a copy, so kBuiltIn stays the common base of all cases.
  Settings s = kBuiltIn;
  // Each change pairs a pointer to a member with its value, so {&S::width, 102} sets only the
  // width. Changes apply in list order, and a field named twice keeps the later value.
  for (auto [field, value] : changes) s.*field = value;
  return s;
}

// Resolves the settings of one job: ppdLines null means "PPD" unset.
print_doc resolve(Program program, const char* options, const char* ppdLines) {
  // setenv copies the path, so the temporary string from write_ppd may end with the statement. The
  // final 1 overwrites a PPD value left by an earlier job.
  if (ppdLines != nullptr)
    setenv("PPD", write_ppd("settings.ppd", ppdLines).c_str(), 1);
  else
    unsetenv("PPD");
  // The order of a CUPS filter's command line: program, job id, user, title, copies, options. The
  // fixed texts are literals that outlive this call, so a test may read user and title from the
  // returned doc.
  char* argv[] = {const_cast<char*>("filter"), const_cast<char*>("42"), const_cast<char*>("alice"),
                  const_cast<char*>("label"), const_cast<char*>("3"), const_cast<char*>(options), nullptr};
  // Starts zeroed, so any nonzero setting in the result was put there by set_pstops_options.
  print_doc doc{};
  // cupsParseOptions starts from 0 options and a null list, allocates the array itself and returns
  // its length.
  cups_option_t* list = nullptr;
  int count = cupsParseOptions(options, 0, &list);
  set_pstops_options(doc, argv, count, list, profile_of(program));
  // The list is released before doc is returned; the settings compared afterwards are numbers and
  // do not depend on it.
  cupsFreeOptions(count, list);
  return doc;
}

// The initializers must follow the field order of Settings, with horizontal before vertical.
Settings settings_of(const print_doc& d) {
  return {d.pageWidth, d.pageHeight, d.speed, d.darkness, d.dottedLine, d.mediaTracking,
          d.horizontal, d.vertical, d.mode, d.isZlib};
}

struct SettingsCase {
  const char* what;
  Program program;
  // An empty string stands for a job without options.
  const char* options;
  const char* ppdLines;  // null: no PPD
  Settings expected;
};

using S = Settings;

// Custom sizes in options are read as points, whatever unit follows: 4x6in is about 1.4 x 2.1 mm
// and ends at the floor, 10 for ZPL and 11 for TSPL. Speeds are divided by ten, dropping the
// fraction, so 45 gives 4 and -15 gives -1. The 16-bit limit applies after that division:
// 99999999999 ends at 32767, where limiting first would leave 3276. Text that is no number counts
// as 0 and does not keep the built-in value, while an unknown size name leaves 60 x 40.
const SettingsCase kOptionCases[] = {
    {"built-in defaults", ZPL, "", nullptr, kBuiltIn},
    {"built-in defaults", TSPL, "", nullptr, kBuiltIn},
    {"named size in both tables", ZPL, "PageSize=4.00x6.00in", nullptr, builtin_with({{&S::width, 102}, {&S::height, 152}})},
    {"named size in both tables", TSPL, "PageSize=4.00x6.00in", nullptr, builtin_with({{&S::width, 102}, {&S::height, 152}})},
    {"named size only in the TSPL table", ZPL, "PageSize=2.00x4.00in", nullptr, kBuiltIn},
    {"named size only in the TSPL table", TSPL, "PageSize=2.00x4.00in", nullptr, builtin_with({{&S::width, 51}, {&S::height, 102}})},
    {"size names are case-sensitive", TSPL, "PageSize=4.00X6.00IN", nullptr, kBuiltIn},
    {"custom size in points", ZPL, "PageSize=Custom.288x432", nullptr, builtin_with({{&S::width, 99}, {&S::height, 149}})},
    {"custom size in points", TSPL, "PageSize=Custom.288x432", nullptr, builtin_with({{&S::width, 102}, {&S::height, 152}})},
    {"custom size unit ignored, floor", ZPL, "PageSize=Custom.4x6in", nullptr, builtin_with({{&S::width, 10}, {&S::height, 10}})},
    {"custom size unit ignored, floor", TSPL, "PageSize=Custom.4x6in", nullptr, builtin_with({{&S::width, 11}, {&S::height, 11}})},
    {"custom size zero height", ZPL, "PageSize=Custom.288x0", nullptr, builtin_with({{&S::width, 99}, {&S::height, 10}})},
    {"custom size zero height", TSPL, "PageSize=Custom.288x0", nullptr, builtin_with({{&S::width, 102}, {&S::height, 11}})},
    {"custom size that fails the pattern", ZPL, "PageSize=MyCustom", nullptr, builtin_with({{&S::width, 10}, {&S::height, 10}})},
    {"custom size that fails the pattern", TSPL, "PageSize=MyCustom", nullptr, builtin_with({{&S::width, 11}, {&S::height, 11}})},
    {"custom size beyond 16 bits saturates", TSPL, "PageSize=Custom.1e30x-1e30", nullptr, builtin_with({{&S::width, 32767}, {&S::height, 11}})},
    {"custom size not finite counts as 0", ZPL, "PageSize=Custom.nanxinf", nullptr, builtin_with({{&S::width, 10}, {&S::height, 10}})},
    {"speed 45", ZPL, "PrintSpeed=45", nullptr, builtin_with({{&S::speed, 4}})},
    {"speed 9", TSPL, "PrintSpeed=9", nullptr, builtin_with({{&S::speed, 0}})},
    {"speed -15", TSPL, "PrintSpeed=-15", nullptr, builtin_with({{&S::speed, -1}})},
    {"darkness not a number", ZPL, "Darkness=abc", nullptr, builtin_with({{&S::darkness, 0}})},
    {"darkness after a blank", TSPL, "Darkness=' 12'", nullptr, builtin_with({{&S::darkness, 12}})},
    {"darkness beyond 16 bits saturates", ZPL, "Darkness=40000", nullptr, builtin_with({{&S::darkness, 32767}})},
    {"offsets beyond 32 bits saturate", TSPL, "Horizontal=-99999999999 Vertical=99999999999", nullptr,
     builtin_with({{&S::horizontal, -32768}, {&S::vertical, 32767}})},
    {"speed beyond 32 bits saturates", ZPL, "PrintSpeed=99999999999", nullptr, builtin_with({{&S::speed, 32767}})},
    {"keys are case-sensitive", ZPL, "darkness=15 printmode=2", nullptr, kBuiltIn},
    {"ZPL-only key", ZPL, "DottedLine=3 MediaTracking=2 TransferSpeed=1", nullptr, builtin_with({{&S::dottedLine, 3}})},
    {"TSPL-only keys", TSPL, "DottedLine=3 MediaTracking=2 TransferSpeed=1", nullptr,
     builtin_with({{&S::mediaTracking, 2}, {&S::isZlib, 1}})},
    {"TransferSpeed 2 is stored as given", TSPL, "TransferSpeed=2", nullptr, builtin_with({{&S::isZlib, 2}})},
    {"print mode and offsets", ZPL, "PrintMode=3 Horizontal=16 Vertical=-24", nullptr,
     builtin_with({{&S::mode, 3}, {&S::horizontal, 16}, {&S::vertical, -24}})},
    // libcups' parser keeps one entry per name, holding the last value.
    {"repeated key: libcups keeps the last", TSPL, "Darkness=3 Darkness=9", nullptr, builtin_with({{&S::darkness, 9}})},
};

// Speed is in tenths here as in the options, so 40 is expected as 4. The vertical offset comes
// before the horizontal one, the reverse of the order in Settings.
const char kAllZplKeywords[] =
    "*DefaultPageSize: 4.00x6.00in\n*DefaultDarkness: 10\n*DefaultPrintSpeed: 40\n"
    "*DefaultVertical: 8\n*DefaultHorizontal: -16\n*DefaultDottedLine: 2\n*DefaultPrintMode: 4\n";
// Carries MediaTracking and TransferSpeed in place of DottedLine, and a page size found only in
// the TSPL table. Given to the ZPL filter, it must leave the size at 60 x 40 and both TSPL
// settings at 0.
const char kAllTsplKeywords[] =
    "*DefaultPageSize: 2.00x4.00in\n*DefaultDarkness: 10\n*DefaultPrintSpeed: 40\n*DefaultVertical: 8\n"
    "*DefaultHorizontal: -16\n*DefaultMediaTracking: 1\n*DefaultPrintMode: 4\n*DefaultTransferSpeed: 1\n";

const SettingsCase kPpdCases[] = {
    {"custom default in mm", ZPL, "", "*DefaultPageSize: Custom.100x150mm\n", builtin_with({{&S::width, 100}, {&S::height, 150}})},
    {"custom default in pt", TSPL, "", "*DefaultPageSize: Custom.288x432pt\n", builtin_with({{&S::width, 101}, {&S::height, 152}})},
    {"custom default in cm", ZPL, "", "*DefaultPageSize: Custom.10x15cm\n", builtin_with({{&S::width, 100}, {&S::height, 150}})},
    {"custom default in in", TSPL, "", "*DefaultPageSize: Custom.4x6in\n", builtin_with({{&S::width, 101}, {&S::height, 152}})},
    {"custom default in ft", ZPL, "", "*DefaultPageSize: Custom.0.5x1ft\n", builtin_with({{&S::width, 152}, {&S::height, 304}})},
    {"custom default in m", TSPL, "", "*DefaultPageSize: Custom.0.1x0.15m\n", builtin_with({{&S::width, 100}, {&S::height, 150}})},
    {"custom default without floor", ZPL, "", "*DefaultPageSize: Custom.5x5mm\n", builtin_with({{&S::width, 5}, {&S::height, 5}})},
    {"same text as an option takes the floor", ZPL, "PageSize=Custom.5x5mm", "*DefaultPageSize: Custom.5x5mm\n",
     builtin_with({{&S::width, 10}, {&S::height, 10}})},
    {"custom default in metres saturates", TSPL, "", "*DefaultPageSize: Custom.100x150\n", builtin_with({{&S::width, 32767}, {&S::height, 32767}})},
    {"named default in both tables", ZPL, "", "*DefaultPageSize: 4.00x6.00in\n", builtin_with({{&S::width, 102}, {&S::height, 152}})},
    {"named default only in the TSPL table", ZPL, "", "*DefaultPageSize: 2.00x4.00in\n", kBuiltIn},
    {"named default only in the TSPL table", TSPL, "", "*DefaultPageSize: 2.00x4.00in\n", builtin_with({{&S::width, 51}, {&S::height, 102}})},
    {"speed 40", TSPL, "", "*DefaultPrintSpeed: 40\n", builtin_with({{&S::speed, 4}})},
    {"PPD default", ZPL, "", "*DefaultDarkness: 10\n", builtin_with({{&S::darkness, 10}})},
    {"option beats PPD", ZPL, "Darkness=15", "*DefaultDarkness: 10\n", builtin_with({{&S::darkness, 15}})},
    {"compression from the PPD", TSPL, "", "*DefaultTransferSpeed: 1\n", builtin_with({{&S::isZlib, 1}})},
    {"option turns the PPD's compression off", TSPL, "TransferSpeed=0", "*DefaultTransferSpeed: 1\n", kBuiltIn},
    {"every ZPL keyword", ZPL, "", kAllZplKeywords, {102, 152, 4, 10, 2, 0, -16, 8, 4, 0}},
    {"every TSPL keyword", TSPL, "", kAllTsplKeywords, {51, 102, 4, 10, 0, 1, -16, 8, 4, 1}},
    {"keywords of the other filter are not read", ZPL, "", kAllTsplKeywords, {60, 40, 4, 10, 0, 0, -16, 8, 4, 0}},
    {"a keyword without a value is absent", TSPL, "", "*DefaultDarkness: \n*DefaultPrintMode:\n", kBuiltIn},
    {"PPD without any keyword", ZPL, "PrintMode=1", "", builtin_with({{&S::mode, 1}})},
};

TEST(Settings, JobOptionsOverBuiltInDefaults) {
  // EXPECT_EQ lets the remaining cases run after a mismatch. As all cases share this line, the
  // message has to name the case and the filter.
  for (const SettingsCase& c : kOptionCases)
    EXPECT_EQ(settings_of(resolve(c.program, c.options, c.ppdLines)), c.expected)
        << c.what << " (" << (c.program == ZPL ? "ZPL" : "TSPL") << ": " << c.options << ")";
}

// Darkness shows the three levels: 7 is built in, a PPD default of 10 replaces it, and an option
// of 15 replaces that. An option of 0 also counts as given, so TransferSpeed=0 overrides a PPD
// default of 1.
TEST(Settings, PpdDefaultsBetweenBuiltInAndOptions) {
  for (const SettingsCase& c : kPpdCases)
    EXPECT_EQ(settings_of(resolve(c.program, c.options, c.ppdLines)), c.expected)
        << c.what << " (" << (c.program == ZPL ? "ZPL" : "TSPL") << ")";
}

TEST(Settings, CommandLineFieldsAndUntouchedOrigin) {
  // Expected values match the argument vector built in resolve. The origin has no option here and
  // must keep the zero it started with.
  print_doc doc = resolve(TSPL, "", nullptr);
  EXPECT_EQ(doc.jobId, 42);
  EXPECT_STREQ(doc.user, "alice");
  EXPECT_STREQ(doc.title, "label");
  EXPECT_EQ(doc.copies, 3);
  EXPECT_EQ(doc.originX, 0);
  EXPECT_EQ(doc.originY, 0);
}

TEST(Settings, UnreadablePpdLeavesBuiltInDefaults) {
  // The first path names no file; the second normally exists but holds a host name and no PPD.
  // Both must give the same result as having no PPD at all.
  for (const char* path : {"/nonexistent/printer.ppd", "/etc/hostname"}) {
    setenv("PPD", path, 1);
    char* argv[] = {const_cast<char*>("f"), const_cast<char*>("1"), const_cast<char*>("u"),
                    const_cast<char*>("t"), const_cast<char*>("1"), const_cast<char*>(""), nullptr};
    print_doc doc{};
    // Called directly because resolve can only point PPD at a file it has written. No options
    // means a count of 0 with a null list.
    set_pstops_options(doc, argv, 0, nullptr, zpl::profile());
    EXPECT_EQ(settings_of(doc), kBuiltIn) << path;
  }
}

// The log lines of one resolution, through a log of the test's own.
std::vector<std::string> resolution_log(Program program, const char* options, const char* ppdLines) {
  // Every call uses the same log name, so a check on the complete log also depends on earlier
  // calls leaving no lines in it.
  const std::string logPath = scratch_path("settings.log");
  InitLog(logPath);
  resolve(program, options, ppdLines);
  // The log is closed before it is read back. The resolved doc is dropped, since only the lines
  // matter here.
  CloseLog();
  return log_messages(logPath);
}

TEST(SettingsLog, PpdLinesAndSummary) {
  // 288 pt is 288 / 72 * 25.4 = 101.6 mm, logged with its fraction first and then as 101 in the
  // summary.
  auto zplLines = resolution_log(ZPL, "", "*DefaultPageSize: Custom.288x432pt\n*DefaultDarkness: 10\n");
  EXPECT_TRUE(in_order(zplLines, {"module_number:7", "ppdfile DefaultPageSize:Custom.288x432pt",
                                  "(src:wxh)|288.000000|432.000000|", "(pt:wxh)|101.600000|152.400000|",
                                  "ppdfile DefaultDarkness:10", "ppdfile PageSize:101x152", "ppdfile Speed:4",
                                  "ppdfile Darkness:10", "ppdfile Mode:5"}));
  // For ZPL the summary ends with the mode; the TSPL summary below goes on to isZlib.
  EXPECT_EQ(zplLines.back(), "ppdfile Mode:5");
  auto tsplLines = resolution_log(TSPL, "", "");
  EXPECT_TRUE(in_order(tsplLines, {"ppdfile PageSize:60x40", "ppdfile Speed:4", "ppdfile Darkness:7",
                                   "ppdfile MediaTracking:0", "ppdfile Mode:5", "ppdfile isZlib:0"}));
  unsetenv("PPD");
  // Comparing the complete list shows that without a PPD no summary is written, while the empty
  // but present PPD above still gets one.
  EXPECT_EQ(resolution_log(TSPL, "", nullptr), (std::vector<std::string>{"PPD=", "can't param ppdfile"}));
}

TEST(SettingsLog, OptionLinesDifferByFilter) {
  // The keys are given in reverse order on purpose, so the numbering follows the sorted list. Foo
  // is logged although no setting uses it, and the zero height shows up as the floor of 10.
  auto zplLines = resolution_log(ZPL, "PrintSpeed=50 PageSize=Custom.288x0 Foo=bar", nullptr);
  // libcups hands the options over sorted by name.
  EXPECT_TRUE(in_order(zplLines, {"num_options:0, Foo, bar", "num_options:1, PageSize, Custom.288x0",
                                  "page_size=Custom.288x0", "(wxh)|288.000000|0.000000|",
                                  "(wxh)|101.766784|0.000000|", "(wxh)|99|10|", "num_options:2, PrintSpeed, 50"}))
      << ::testing::PrintToString(zplLines);
  auto tsplLines = resolution_log(TSPL, "PrintSpeed=50 MediaTracking=1 PrintMode=2 PageSize=3.00x1.00in", nullptr);
  EXPECT_TRUE(in_order(tsplLines, {"doc->mediaTracking = 1", "996_PageSize=PageSize", "997_page_size=3.00x1.00in",
                                   "doc->mode = 2", "doc->speed = 5"}))
      << ::testing::PrintToString(tsplLines);
  // TSPL logs the settings it takes and must not write the numbered option lines of the ZPL
  // filter.
  for (const std::string& line : tsplLines) EXPECT_EQ(line.find("num_options"), std::string::npos);
}

}  // namespace
