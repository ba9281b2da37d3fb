// Both filters run as processes: arguments, job input, exit status, log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "raster_file.h"

using namespace testing_support;

namespace {

// Runs each filter program as a child process and checks its exit status, standard output,
// standard error and log. The tests loop over one table of filters and build their job files in
// the scratch directory. A filter logs to a fixed path and starts that file afresh on each run, so
// a test must read the log before it runs the same filter again.
struct Filter {
  const char* name;
  const char* path;
  const char* nologPath;
  const char* logFile;
};

// The order matters: the log tests use index 0 as ZPL and index 1 as TSPL.
const Filter kFilters[] = {
    {"ZPL", ZPL_FILTER, ZPL_FILTER_NOLOG, TEST_LOG_DIR "/qz715.log"},
    {"TSPL", TSPL_FILTER, TSPL_FILTER_NOLOG, TEST_LOG_DIR "/vk938_TSCs.log"},
};

// Passed to each run so that a PPD in the caller's environment cannot change the settings the
// tests expect.
const EnvChanges kNoPpd = {{"PPD", std::nullopt}};

// The log lines of a usage error after logging argc arguments.
std::vector<std::string> usage_log(const std::vector<std::string>& argv) {
  // The list is complete, since the usage test compares for equality: a usage error logs no "Exit
  // main".
  std::vector<std::string> lines{"Enter main"};
  for (size_t i = 0; i < argv.size(); ++i) lines.push_back("argv[" + std::to_string(i) + "]:" + argv[i]);
  lines.push_back("Begin main");
  lines.push_back("Input param is not enough");
  return lines;
}

TEST(FilterProcess, WrongArgumentCountGivesUsage) {
  // With the program path counted, these give 5 and 8 arguments, just outside the accepted 6 and
  // 7.
  const std::vector<std::vector<std::string>> argumentLists = {
      {"1", "u", "t", "1"}, {"1", "u", "t", "1", "", "/dev/null", "extra"}};
  for (const Filter& filter : kFilters) {
    for (const auto& args : argumentLists) {
      ProcessResult run = run_process(filter.path, args, kNoPpd);
      EXPECT_EQ(run.exitStatus, 1) << filter.name;
      EXPECT_EQ(run.err, "ERROR: rastertoepson job-id user title copies options [file]\n");
      EXPECT_EQ(run.err.size(), 61u);
      EXPECT_EQ(run.out, "");
      // The child sees its own path as argv[0], which args leaves out.
      std::vector<std::string> argv{filter.path};
      argv.insert(argv.end(), args.begin(), args.end());
      EXPECT_EQ(log_messages(filter.logFile), usage_log(argv)) << filter.name;
    }
  }
}

TEST(FilterProcess, ReadsStandardInputWithSixArgumentsAndTheFileWithSeven) {
  const std::string onePage = scratch_path("one-page.ras");
  const std::string twoPages = scratch_path("two-pages.ras");
  write_raster(onePage, {uniform_page(16, 4, 0)});
  // The page counts differ so that the output shows which input was read. The second page asks for
  // 2 copies in its header, which gives "PAGE: 2 2" although the copies argument is 1.
  write_raster(twoPages, {uniform_page(16, 4, 0), uniform_page(16, 4, 255, 2)});
  for (const Filter& filter : kFilters) {
    ProcessResult fromStdin = run_process(filter.path, {"1", "u", "t", "1", ""}, kNoPpd, read_file(onePage));
    EXPECT_EQ(fromStdin.err, "PAGE: 1 1\n") << filter.name;
    EXPECT_EQ(fromStdin.exitStatus, 0);
    // With a file named, standard input is not read.
    ProcessResult fromFile = run_process(filter.path, {"1", "u", "t", "1", "", twoPages}, kNoPpd, read_file(onePage));
    EXPECT_EQ(fromFile.err, "PAGE: 1 1\nPAGE: 2 2\n") << filter.name;
    EXPECT_EQ(fromFile.exitStatus, 0);
  }
}

TEST(FilterProcess, LongJobOnStandardInputIsFedWhileItsLabelsAreRead) {
  // Five 4 x 6 in pages: 5 MB in, more than a pipe holds out, at once.
  const std::string job = scratch_path("five-pages.ras");
  // Each page is 812 * 1218 = 989016 bytes. If run_process wrote all its input before reading any
  // output, both processes could block on full pipes.
  write_raster(job, std::vector<RasterPage>(5, uniform_page(812, 1218, 0)));
  for (const Filter& filter : kFilters) {
    ProcessResult run = run_process(filter.path, {"1", "u", "t", "1", ""}, kNoPpd, read_file(job));
    EXPECT_EQ(run.exitStatus, 0) << filter.name;
    EXPECT_EQ(run.err, "PAGE: 1 1\nPAGE: 2 1\nPAGE: 3 1\nPAGE: 4 1\nPAGE: 5 1\n") << filter.name;
  }
}

// The settings are logged before the job file is opened, so they must appear even though the open
// fails, while "cups_file is not null" must not.
TEST(FilterProcess, MissingJobFileFailsWithSettingsInTheLog) {
  for (const Filter& filter : kFilters) {
    ProcessResult run = run_process(filter.path, {"1", "u", "t", "1", "Darkness=12", "/nonexistent/job.ras"}, kNoPpd);
    EXPECT_EQ(run.exitStatus, 1) << filter.name;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ERROR: Unable to open the job file: No such file or directory\n");
    auto lines = log_messages(filter.logFile);
    EXPECT_EQ(lines.back(), "Exit main");
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "cups_file is not null") == lines.end());
  }
  // Still the log of the ZPL run above, as the TSPL run wrote to another file. Darkness 12 comes
  // from the options; speed 4 is what a run without PrintSpeed logs.
  auto zplLines = log_messages(kFilters[0].logFile);
  EXPECT_TRUE(in_order(zplLines, {"cups_file:/nonexistent/job.ras", "setting PageSize:60x40", "setting Speed:4",
                                  "setting Darkness:12", "Exit main"}));
}

TEST(FilterProcess, LogOrderOfANormalRun) {
  const std::string job = scratch_path("order.ras");
  // The smallest page with a whole bitmap byte: 8 white samples in one row.
  write_raster(job, {uniform_page(8, 1, 255)});
  // PrintSpeed=30 shows up as speed 3 in both logs. The job path is argv[6], after the program
  // path and five arguments.
  const std::vector<std::string> args = {"7", "bob", "title", "2", "PrintSpeed=30", job};
  run_process(kFilters[0].path, args, kNoPpd);
  // An empty string follows a message that carries its own CR LF. "Len:21\n" keeps its newline
  // because the log is split at CR LF only. The 9 compressed bytes become 9 / 3 * 4 = 12 base64
  // characters.
  EXPECT_TRUE(in_order(log_messages(kFilters[0].logFile),
                       {"Enter main", "argv[6]:" + job, "Begin main", "cups_file:" + job, "PPD=", "can't param ppdfile",
                        "num_options:0, PrintSpeed, 30", "setting PageSize:60x40", "setting Speed:3",
                        "setting Darkness:7", "cups_file is not null", "cupsBitsPerColor == 1 8 1",
                        "Gray2Bytes: Enter function", "", "Gray2Bytes: Exit function11", "", "Len:21\n",
                        "comprLen:9\n", "err:0\n", "base64Len == 12", "Base64Encode Start", "Base64Encode End",
                        "base64Buffer 101", "crc 7796", "cmd_str:~SD7", "", "Exit main"}))
      << ::testing::PrintToString(log_messages(kFilters[0].logFile));
  run_process(kFilters[1].path, args, kNoPpd);
  auto tsplLines = log_messages(kFilters[1].logFile);
  EXPECT_TRUE(in_order(tsplLines, {"Enter main", "Begin main", "PPD=", "can't param ppdfile", "doc->speed = 3",
                                   "cups_file is not null", "Gray2Bytes: Enter function", "",
                                   "Gray2Bytes: Exit function11", "", "Exit main"}))
      << ::testing::PrintToString(tsplLines);
  // The TSPL log leaves out these three kinds of line, which the ZPL log has. rfind from position
  // 0 can match only at the start of the line, so 0 means the prefix is there.
  for (const std::string& line : tsplLines) {
    EXPECT_NE(line.rfind("cups_file:", 0), 0u) << line;
    EXPECT_NE(line.rfind("setting ", 0), 0u) << line;
    EXPECT_NE(line.rfind("cupsBitsPerColor", 0), 0u) << line;
  }
}

TEST(FilterProcess, UnopenableLogChangesNothingPrinted) {
  const std::string job = scratch_path("nolog.ras");
  // The second page is 10 samples wide, not a multiple of 8, and asks for 4 copies, so the
  // comparison covers more than the plain case.
  write_raster(job, {uniform_page(24, 10, 60), uniform_page(10, 3, 200, 4)});
  for (const Filter& filter : kFilters) {
    // One job that prints and one argument list that is too short, so both the normal and the
    // error path run without a log.
    for (const auto& args : std::vector<std::vector<std::string>>{{"1", "u", "t", "1", "PrintMode=2", job},
                                                                  {"1", "u", "t"}}) {
      ProcessResult logged = run_process(filter.path, args, kNoPpd);
      ProcessResult unlogged = run_process(filter.nologPath, args, kNoPpd);
      // The expected values come from the logged run of the same arguments, so this test pins no
      // output bytes of its own.
      EXPECT_EQ(unlogged.out, logged.out) << filter.name;
      EXPECT_EQ(unlogged.err, logged.err) << filter.name;
      EXPECT_EQ(unlogged.exitStatus, logged.exitStatus) << filter.name;
    }
  }
}

}  // namespace
