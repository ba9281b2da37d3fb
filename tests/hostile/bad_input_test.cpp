// Bad input of every kind, run through both built programs as processes.
// Each row is an input and what each program must make of it; no row may
// crash, hang or draw a sanitizer report.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "hostile_support.h"

namespace {

using testing_support::RasterPage;
using hostile::Program;

// What one program does with a job.
struct Outcome {
  size_t pages;                   // "PAGE:" lines on standard error
  size_t labels;                  // labels on standard output
  std::string error;              // the one "ERROR:" line that ends standard error, or none
  std::vector<std::string> has;   // texts standard output contains
};

// What "PPD" names: nothing (unset), a file that is not there, or a file
// with this body.
struct Ppd {
  enum Kind { Unset, Missing, Body } kind = Unset;
  std::string body;
};
const Ppd kPpdMissing{Ppd::Missing, ""};
Ppd ppd_body(const std::string& body) { return {Ppd::Body, body}; }
// A small valid PPD with these lines after its header.
Ppd ppd_with(const std::string& defaults) { return ppd_body(hostile::ppd_text(defaults)); }

// One job: its raster input, options and PPD, and each program's outcome.
struct JobCase {
  std::string name;
  std::function<std::string()> raster;
  std::string options;
  Ppd ppd;
  Outcome zpl;
  Outcome tspl;
};

// A raster page from a header and its bytes.
RasterPage page_of(const cups_page_header2_t& header, size_t bytes, uint8_t value = 0) {
  return {header, std::vector<uint8_t>(bytes, value)};
}

// An 8-bit gray header with other sample sizes and bytes per line.
cups_page_header2_t header_of(uint32_t width, uint32_t height, uint32_t bits, uint32_t colors,
                              uint32_t bytesPerLine) {
  cups_page_header2_t header = testing_support::gray_header(width, height);
  header.cupsBitsPerColor = bits;
  header.cupsBitsPerPixel = bits * colors;
  header.cupsNumColors = colors;
  if (colors == 3) header.cupsColorSpace = CUPS_CSPACE_RGB;
  header.cupsBytesPerLine = bytesPerLine;
  return header;
}

// One black 16 x 4 page, the job most option and PPD rows print.
std::string small_page() { return hostile::raster_bytes({testing_support::uniform_page(16, 4, 0)}); }

// A job the program prints whole, with these texts in it.
Outcome printed(std::vector<std::string> has = {}) { return {1, 1, "", std::move(has)}; }

// A job whose first header libcups does not read: no page, no label.
const Outcome kNoPages{0, 0, "ERROR: No pages found in the job\n", {}};

// Input that is no CUPS raster stream at all.
const Outcome kNotRaster{0, 0, "ERROR: The job holds no CUPS raster data\n", {}};

// A page announced and then refused as too large, with its size in dots.
Outcome too_large(const std::string& dots) {
  return {1, 0, "ERROR: Page too large to print: " + dots + " dots\n", {}};
}

const std::string kBigNumber(130000, '9');  // close to the 128 KiB argument limit

// GCC 12 at -O3 reports the PPD bodies of the rows below as maybe used
// uninitialized, on the clean-up path of the tables' static initialisation
// (emitted at the end of this file). They are always initialised: a false
// positive, silenced for the rest of this file only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
const JobCase kRasterCases[] = {
    {"width_0", [] { return hostile::raster_bytes({page_of(header_of(0, 4, 8, 1, 0), 0)}); }, "", {},
     kNoPages, kNoPages},
    {"width_0_with_bytes_per_line",
     [] { return hostile::raster_bytes({page_of(header_of(0, 4, 8, 1, 8), 32)}); }, "", {},
     printed({"^GFA,0,0,0,"}), printed({"BITMAP 0,0,1,4,0,"})},
    {"width_ffffffff_as_libcups_counts_it",
     [] { return hostile::raster_bytes({page_of(header_of(0xFFFFFFFF, 4, 8, 1, 0x1FFFFFFF), 0)}); }, "", {},
     too_large("4294967295 x 4"), too_large("536870911 x 4")},
    {"width_ffffffff_bytes_per_line_ffffffff",
     [] { return hostile::raster_bytes({page_of(header_of(0xFFFFFFFF, 4, 8, 1, 0xFFFFFFFF), 0)}); }, "", {},
     kNoPages, kNoPages},
    {"bytes_per_line_shorter_than_width",
     [] { return hostile::raster_bytes({page_of(header_of(16, 4, 8, 1, 8), 32)}); }, "", {},
     printed({"^GFA,8,8,2,"}), printed({"BITMAP 0,0,1,4,0,"})},
    {"bytes_per_line_longer_than_width",
     [] { return hostile::raster_bytes({page_of(header_of(8, 4, 8, 1, 16), 64)}); }, "", {},
     printed({"^GFA,4,4,1,"}), printed({"BITMAP 0,0,2,4,0,"})},
    {"gray_16_bit", [] { return hostile::raster_bytes({page_of(header_of(8, 4, 16, 1, 16), 64)}); }, "", {},
     printed({"^GFA,4,4,1,"}), printed({"BITMAP 0,0,2,4,0,"})},
    {"rgb", [] { return hostile::raster_bytes({page_of(header_of(8, 4, 8, 3, 24), 96)}); }, "", {},
     printed({"^GFA,4,4,1,"}), printed({"BITMAP 0,0,3,4,0,"})},
    // A tiny file whose ZPL bitmap has no columns but 2^31 - 1 rows.
    {"width_0_height_7fffffff",
     [] { return hostile::raster_bytes({page_of(header_of(0, 0x7FFFFFFF, 8, 1, 1), 8)}); }, "", {},
     printed({"^GFA,0,0,0,"}), too_large("1 x 2147483647")},
    {"height_ffffffff",
     [] { return hostile::raster_bytes({page_of(testing_support::gray_header(8, 0xFFFFFFFF), 16)}); }, "", {},
     too_large("8 x 4294967295"), too_large("8 x 4294967295")},
    // A 1.8 KB file whose header asks for 65528 x 32767 dots: refused at once.
    {"page_65528_x_32767",
     [] { return hostile::raster_bytes({page_of(testing_support::gray_header(65528, 32767), 0)}); }, "", {},
     too_large("65528 x 32767"), too_large("65528 x 32767")},
    {"header_ends_early", [] { return small_page().substr(0, 4 + 100); }, "", {}, kNoPages, kNoPages},
    {"rows_end_early",
     [] { return hostile::raster_bytes({page_of(testing_support::gray_header(16, 400), 16 * 100)}); }, "", {},
     printed({"^GFA,800,800,2,"}), printed({"BITMAP 0,0,2,400,0,"})},
    {"rows_end_early_compressed",
     [] {
       return hostile::raster_bytes({page_of(testing_support::gray_header(16, 400), 16 * 100)},
                                    CUPS_RASTER_WRITE_COMPRESSED);
     },
     "", {}, printed({"^GFA,800,800,2,"}), printed({"BITMAP 0,0,2,400,0,"})},
    {"partial_last_row",
     [] { return hostile::raster_bytes({page_of(testing_support::gray_header(16, 4), 16 * 3 + 8)}); }, "", {},
     printed({"^GFA,8,8,2,"}), printed({"BITMAP 0,0,2,4,0,"})},
    {"short_garbage_after_a_page", [] { return small_page() + std::string(100, '\xA5'); }, "", {}, printed(),
     printed()},
    {"long_garbage_after_a_page", [] { return small_page() + std::string(5000, '\xA5'); }, "", {}, printed(),
     printed()},
    {"pwg_stream",
     [] { return hostile::raster_bytes({testing_support::uniform_page(16, 4, 0)}, CUPS_RASTER_WRITE_PWG); }, "",
     {}, printed({"^GFA,8,8,2,"}), printed({"BITMAP 0,0,2,4,0,"})},
    {"zero_copies", [] { return hostile::raster_bytes({testing_support::uniform_page(16, 4, 0, 0)}); }, "", {},
     printed({"^PQ0^XZ"}), printed({"PRINT 1,0\r\n"})},
    {"zero_pages", [] { return hostile::raster_bytes({}); }, "", {}, kNoPages, kNoPages},
    {"empty_file", [] { return std::string(); }, "", {}, kNotRaster, kNotRaster},
    {"not_a_raster", [] { return std::string("%!PS-Adobe-3.0\nshowpage\n"); }, "", {}, kNotRaster, kNotRaster},
};

const JobCase kOptionCases[] = {
    {"number_beyond_32_bits", small_page, "Darkness=99999999999", {}, printed({"~SD32767\r\n"}),
     printed({"DENSITY 32767\r\n"})},
    {"negative_beyond_32_bits", small_page, "Darkness=-99999999999 PrintSpeed=-99999999999", {},
     printed({"^PR-32768\r\n~SD-32768\r\n"}), printed({"SPEED -32768\r\nDENSITY -32768\r\n"})},
    {"negative_values", small_page, "Darkness=-3 PrintSpeed=-15 Horizontal=-8", {},
     printed({"^PR-1\r\n~SD-3\r\n^FO-8,0,0"}), printed({"SPEED -1\r\nDENSITY -3\r\n", "BITMAP -8,0,"})},
    {"nan", small_page, "Darkness=nan", {}, printed({"~SD0\r\n"}), printed({"DENSITY 0\r\n"})},
    {"exponent", small_page, "Darkness=1e9", {}, printed({"~SD1\r\n"}), printed({"DENSITY 1\r\n"})},
    {"hexadecimal", small_page, "Darkness=0x10", {}, printed({"~SD0\r\n"}), printed({"DENSITY 0\r\n"})},
    {"newline_in_value", small_page, "Darkness='1\n2'", {}, printed({"~SD1\r\n^FO"}),
     printed({"DENSITY 1\r\nDIRECTION"})},
    {"value_near_argument_limit", small_page, "Darkness=" + kBigNumber, {}, printed({"~SD32767\r\n"}),
     printed({"DENSITY 32767\r\n"})},
    {"custom_size_near_argument_limit", small_page, "PageSize=Custom." + kBigNumber + "x5", {},
     printed({"^PW80^LS0^POI^LL80\r\n"}), printed({"SIZE 11mm,11mm\r\n"})},
    // libcups keeps the last value of a name given twice in one text.
    {"repeated_keys", small_page, "Darkness=3 Darkness=9 PageSize=4.00x6.00in PageSize=4.00x1.00in", {},
     printed({"^PW816^LS0^POI^LL200\r\n", "~SD9\r\n"}), printed({"SIZE 102mm,25mm\r\n", "DENSITY 9\r\n"})},
    {"unterminated_quote", small_page, "PrintSpeed=60 Darkness='12 PrintSpeed=20", {},
     printed({"^PR6\r\n~SD12\r\n"}), printed({"SPEED 6\r\nDENSITY 12\r\n"})},
    {"custom_size_huge", small_page, "PageSize=Custom.1e30x1e30", {},
     printed({"^PW262136^LS0^POI^LL262136\r\n"}), printed({"SIZE 32767mm,32767mm\r\n"})},
    {"custom_size_not_finite", small_page, "PageSize=Custom.nanxinf", {}, printed({"^PW80^LS0^POI^LL80\r\n"}),
     printed({"SIZE 11mm,11mm\r\n"})},
    {"offsets_beyond_16_bits", small_page, "Horizontal=-40000 Vertical=99999", {},
     printed({"^FO-32768,32767,0\r\n"}), printed({"BITMAP -32768,32767,2,4,0,"})},
    {"unknown_print_mode", small_page, "PrintMode=-7", {}, printed(), printed()},
    {"empty_and_odd_names", small_page, "= ==x '' {a=b} Darkness", {}, printed({"~SD7\r\n"}),
     printed({"DENSITY 7\r\n"})},
};

const JobCase kPpdCases[] = {
    {"ppd_unset", small_page, "", {}, printed({"^PW480^LS0^POI^LL320\r\n^PR4\r\n~SD7\r\n"}),
     printed({"SIZE 60mm,40mm\r\n"})},
    {"ppd_missing", small_page, "", kPpdMissing, printed({"^PW480^LS0^POI^LL320\r\n^PR4\r\n~SD7\r\n"}),
     printed({"SIZE 60mm,40mm\r\n"})},
    {"ppd_empty", small_page, "", ppd_body(""), printed({"~SD7\r\n"}), printed({"DENSITY 7\r\n"})},
    // libcups takes the cut-off quoted value as it stands: '"6' reads as 0.
    {"ppd_truncated", small_page, "", ppd_with("*DefaultDarkness: 12\n*DefaultPrintSpeed: \"6"),
     printed({"^PR0\r\n~SD12\r\n"}), printed({"SPEED 0\r\nDENSITY 12\r\n"})},
    {"ppd_not_a_ppd", small_page, "", ppd_body(small_page()), printed({"~SD7\r\n"}), printed({"DENSITY 7\r\n"})},
    {"ppd_custom_size_huge", small_page, "", ppd_with("*DefaultPageSize: Custom.1e30x1e30mm\n"),
     printed({"^PW262136^LS0^POI^LL262136\r\n"}), printed({"SIZE 32767mm,32767mm\r\n"})},
    {"ppd_custom_size_no_unit", small_page, "", ppd_with("*DefaultPageSize: Custom.100x150\n"),
     printed({"^PW262136^LS0^POI^LL262136\r\n"}), printed({"SIZE 32767mm,32767mm\r\n"})},
    {"ppd_custom_size_negative", small_page, "", ppd_with("*DefaultPageSize: Custom.-5x-1e30mm\n"),
     printed({"^PW-40^LS0^POI^LL-262144\r\n"}), printed({"SIZE -5mm,-32768mm\r\n"})},
    {"ppd_custom_size_not_finite", small_page, "", ppd_with("*DefaultPageSize: Custom.nanxinfmm\n"),
     printed({"^PW0^LS0^POI^LL0\r\n"}), printed({"SIZE 0mm,0mm\r\n"})},
    {"ppd_custom_size_without_numbers", small_page, "", ppd_with("*DefaultPageSize: Custom.x\n"),
     printed({"^PW0^LS0^POI^LL0\r\n"}), printed({"SIZE 0mm,0mm\r\n"})},
    {"ppd_number_beyond_32_bits", small_page, "", ppd_with("*DefaultDarkness: 99999999999\n"),
     printed({"~SD32767\r\n"}), printed({"DENSITY 32767\r\n"})},
};

// The job's environment: "PPD" unset, naming no file, or a scratch file.
testing_support::EnvChanges ppd_env(const JobCase& job) {
  if (job.ppd.kind == Ppd::Unset) return {{"PPD", std::nullopt}};
  if (job.ppd.kind == Ppd::Missing) return {{"PPD", testing_support::scratch_path("no-such.ppd")}};
  const std::string path = testing_support::scratch_path(job.name + ".ppd");
  testing_support::write_file(path, job.ppd.body);
  return {{"PPD", path}};
}

// Rows show by name in test output.
void PrintTo(const JobCase& job, std::ostream* out) { *out << job.name; }

class BadJob : public testing::TestWithParam<JobCase> {};

// Runs the job through one program, from a file and from standard input.
void check_job(const JobCase& job, Program program, const Outcome& expected) {
  const std::string raster = job.raster();
  const std::string jobFile = testing_support::scratch_path(job.name + ".ras");
  testing_support::write_file(jobFile, raster);
  const std::vector<std::string> base = {"7", "user", "title", "1", job.options};
  for (bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "job file" : "standard input");
    std::vector<std::string> args = base;
    if (fromFile) args.push_back(jobFile);
    auto result = hostile::run_bounded(hostile::program_path(program), args, ppd_env(job), fromFile ? "" : raster);
    ASSERT_EQ(hostile::fault_of(result), "") << result.err.substr(0, 2000);
    // A run that writes an "ERROR:" line fails.
    EXPECT_EQ(result.exitStatus, expected.error.empty() ? 0 : 1);
    EXPECT_EQ(hostile::count_of(result.err, "PAGE: "), expected.pages) << result.err;
    EXPECT_EQ(hostile::label_count(program, result.out), expected.labels);
    const std::string& error = expected.error;
    const bool endsWithError = result.err.size() >= error.size() &&
                               result.err.compare(result.err.size() - error.size(), error.size(), error) == 0;
    EXPECT_TRUE(endsWithError) << result.err;
    EXPECT_EQ(hostile::count_of(result.err, "ERROR:"), error.empty() ? 0u : 1u) << result.err;
    if (expected.labels == 0) {
      EXPECT_EQ(result.out, "");
    }
    for (const std::string& text : expected.has)
      EXPECT_NE(result.out.find(text), std::string::npos) << "missing: " << text;
  }
}

TEST_P(BadJob, ZplFilter) { check_job(GetParam(), Program::Zpl, GetParam().zpl); }
TEST_P(BadJob, TsplFilter) { check_job(GetParam(), Program::Tspl, GetParam().tspl); }

// Test names from row names.
std::string case_name(const testing::TestParamInfo<JobCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Raster, BadJob, testing::ValuesIn(kRasterCases), case_name);
INSTANTIATE_TEST_SUITE_P(Options, BadJob, testing::ValuesIn(kOptionCases), case_name);
INSTANTIATE_TEST_SUITE_P(Ppd, BadJob, testing::ValuesIn(kPpdCases), case_name);

// How the process is started, and what it must answer.
struct ProcessCase {
  std::string name;
  bool noLog;                      // the build whose log directory cannot be opened
  std::vector<std::string> args;   // "{job}" stands for a readable one-page job file
  testing_support::StdoutTo stdoutTo;
  int exitStatus;
  std::string err;                 // exact standard error
  size_t labels;
};

constexpr testing_support::StdoutTo kPipe = testing_support::StdoutTo::Pipe;
constexpr testing_support::StdoutTo kClosed = testing_support::StdoutTo::Closed;
const char kUsage[] = "ERROR: rastertoepson job-id user title copies options [file]\n";

const ProcessCase kProcessCases[] = {
    {"five_arguments", false, {"7", "user", "title", "1"}, kPipe, 1, kUsage, 0},
    {"eight_arguments", false, {"7", "user", "title", "1", "", "{job}", "extra"}, kPipe, 1, kUsage, 0},
    {"job_file_missing", false, {"7", "user", "title", "1", "", "/nonexistent/job.ras"}, kPipe, 1,
     "ERROR: Unable to open the job file: No such file or directory\n", 0},
    // libcups opens a directory, which then reads as no raster data.
    {"job_file_is_a_directory", false, {"7", "user", "title", "1", "", "/"}, kPipe, 1,
     "ERROR: The job holds no CUPS raster data\n", 0},
    {"log_directory_missing", true, {"7", "user", "title", "1", "Darkness=3", "{job}"}, kPipe, 0,
     "PAGE: 1 1\n", 1},
    {"standard_output_closed", false, {"7", "user", "title", "1", "", "{job}"}, kClosed, 0,
     "PAGE: 1 1\n", 0},
    {"standard_output_closed_no_log", true, {"7", "user", "title", "1", "", "{job}"}, kClosed, 0,
     "PAGE: 1 1\n", 0},
};

void PrintTo(const ProcessCase& row, std::ostream* out) { *out << row.name; }

class BadProcess : public testing::TestWithParam<ProcessCase> {};

// Starts one program as the row says; "PPD" is unset throughout.
void check_process(const ProcessCase& row, Program program) {
  const std::string jobFile = testing_support::scratch_path("process-job.ras");
  testing_support::write_file(jobFile, small_page());
  std::vector<std::string> args = row.args;
  for (std::string& arg : args)
    if (arg == "{job}") arg = jobFile;
  std::string path = hostile::program_path(program);
  if (row.noLog) path = program == Program::Zpl ? ZPL_FILTER_NOLOG : TSPL_FILTER_NOLOG;
  auto result = hostile::run_bounded(path, args, {{"PPD", std::nullopt}}, "", row.stdoutTo);
  ASSERT_EQ(hostile::fault_of(result), "") << result.err;
  EXPECT_EQ(result.exitStatus, row.exitStatus);
  EXPECT_EQ(result.err, row.err);
  EXPECT_EQ(hostile::label_count(program, result.out), row.labels);
  // Labels go to standard output or nowhere, never into the log.
  if (!row.noLog) {
    const std::string log = program == Program::Zpl ? "/qz715.log" : "/vk938_TSCs.log";
    EXPECT_EQ(hostile::count_of(testing_support::read_file(TEST_LOG_DIR + log), "BITMAP"), 0u);
    EXPECT_EQ(hostile::count_of(testing_support::read_file(TEST_LOG_DIR + log), "^XZ"), 0u);
  }
}

TEST_P(BadProcess, ZplFilter) { check_process(GetParam(), Program::Zpl); }
TEST_P(BadProcess, TsplFilter) { check_process(GetParam(), Program::Tspl); }

INSTANTIATE_TEST_SUITE_P(Start, BadProcess, testing::ValuesIn(kProcessCases),
                         [](const testing::TestParamInfo<ProcessCase>& info) { return info.param.name; });

}  // namespace
