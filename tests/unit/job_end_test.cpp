// How a job ends, through both filters as processes: cancelled by SIGTERM
// while the printer reads slowly, standard output that fails, and two runs
// of one filter at once sharing its log.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "label_reader.h"
#include "process.h"
#include "raster_file.h"

using namespace testing_support;

namespace {

const EnvChanges kNoPpd = {{"PPD", std::nullopt}};

struct Filter {
  const char* name;
  const char* path;
  const char* logFile;
  const char* options;
};

const Filter kFilters[] = {
    {"ZPL", ZPL_FILTER, TEST_LOG_DIR "/qz715.log", ""},
    {"TSPL raw", TSPL_FILTER, TEST_LOG_DIR "/vk938_TSCs.log", ""},
    {"TSPL zlib", TSPL_FILTER, TEST_LOG_DIR "/vk938_TSCs.log", "TransferSpeed=1"},
};

// A 4 x 10 in page with one dot in eight, scattered: each label is far
// larger than the 64 KiB pipe and the filter's own buffer together, in
// every form (Z64, raw, zlib), so the filter blocks inside a label.
RasterPage scattered_page(unsigned seed) {
  RasterPage page = uniform_page(832, 2030, 255);
  std::mt19937 random(seed);
  for (uint8_t& sample : page.pixels)
    if (random() % 8 == 0) sample = 0;
  return page;
}

// A job file of that many scattered pages, made once.
std::string scattered_job(size_t pages) {
  static std::string path;
  static size_t made = 0;
  if (made != pages) {
    std::vector<RasterPage> job;
    for (size_t i = 0; i < pages; ++i) job.push_back(scattered_page(unsigned(i + 1)));
    path = scratch_path("scattered-" + std::to_string(pages) + ".ras");
    write_raster(path, job);
    made = pages;
  }
  return path;
}

// The labels the preview reader finds in a printer stream, all whole.
preview::StreamReport read_whole_labels(const std::string& stream) {
  preview::StreamReport report =
      preview::read_label_stream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  for (const preview::Problem& problem : report.problems)
    ADD_FAILURE() << "label " << problem.label << ", byte " << problem.offset << ": " << problem.message;
  for (const preview::Label& label : report.labels) EXPECT_TRUE(label.decoded) << "label " << label.number;
  return report;
}

size_t count_of(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

TEST(JobEnd, SigtermWithASlowPrinterLeavesOnlyWholeLabels) {
  const std::string job = scattered_job(4);
  for (const Filter& filter : kFilters) {
    SCOPED_TRACE(filter.name);
    RunningProcess run(filter.path, {"1", "u", "t", "1", filter.options, job}, kNoPpd);
    // The printer has taken a little of the first label when the job is cancelled.
    ASSERT_TRUE(run.wait_for_err("PAGE: 1 1\n"));
    run.read_out(4096);
    run.send(SIGTERM);
    ProcessResult result = run.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(count_of(result.err, "ERROR:"), 0u) << result.err;
    preview::StreamReport report = read_whole_labels(result.out);
    // The label begun is finished; none is begun after SIGTERM.
    EXPECT_GE(report.labels.size(), 1u);
    EXPECT_LT(report.labels.size(), 4u);
    EXPECT_LE(report.labels.size(), count_of(result.err, "PAGE: "));
  }
}

TEST(JobEnd, FailedWriteStopsTheJobWithItsCause) {
  const std::string job = scratch_path("three-pages.ras");
  write_raster(job, {uniform_page(16, 4, 0), uniform_page(16, 4, 0), uniform_page(16, 4, 0)});
  const std::pair<StdoutTo, const char*> outputs[] = {
      {StdoutTo::DevFull, "No space left on device"},
      {StdoutTo::GonePipe, "Broken pipe"},
  };
  for (const Filter& filter : kFilters)
    for (const auto& [output, cause] : outputs) {
      SCOPED_TRACE(std::string(filter.name) + ", " + cause);
      ProcessResult run = run_process(filter.path, {"1", "u", "t", "1", filter.options, job}, kNoPpd, "", output);
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.err, std::string("PAGE: 1 1\nERROR: Unable to send the label to the printer: ") + cause + "\n");
    }
}

TEST(JobEnd, NothingPrintedFailsAndTheLogKeepsItsLines) {
  const std::string empty = scratch_path("empty-job.ras");
  write_file(empty, "");
  for (const Filter& filter : kFilters) {
    SCOPED_TRACE(filter.name);
    ProcessResult run = run_process(filter.path, {"1", "u", "t", "1", "", empty}, kNoPpd);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "ERROR: The job holds no CUPS raster data\n");
    EXPECT_TRUE(in_order(log_messages(filter.logFile), {"Enter main", "Begin main", "cups_file is not null", "Exit main"}));
  }
}

// The log's messages as one text, for messages in test output.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + " | ";
  return text;
}

TEST(JobEnd, OverlappingRunsLeaveOneRunWholeInTheLog) {
  const std::string longJob = scattered_job(3);
  const std::string shortJob = scratch_path("short.ras");
  write_raster(shortJob, {uniform_page(16, 4, 0)});
  for (const Filter& filter : {kFilters[0], kFilters[1]}) {
    SCOPED_TRACE(filter.name);
    // The first run feeds a printer that has stopped reading.
    RunningProcess first(filter.path, {"111", "u", "t", "1", "", longJob}, kNoPpd);
    ASSERT_TRUE(first.wait_for_err("PAGE: 1 1\n"));
    // A second run starts and ends meanwhile: it prints, and logs nothing.
    ProcessResult second = run_process(filter.path, {"222", "u", "t", "1", "", shortJob}, kNoPpd);
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_EQ(second.err, "PAGE: 1 1\n");
    EXPECT_EQ(preview::read_label_stream(reinterpret_cast<const uint8_t*>(second.out.data()), second.out.size())
                  .labels.size(),
              1u);
    ProcessResult firstResult = first.finish();
    EXPECT_EQ(firstResult.exitStatus, 0);

    const std::string text = read_file(filter.logFile);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    const std::vector<std::string> lines = log_messages(filter.logFile);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Enter main") << joined(lines);
    EXPECT_EQ(lines.back(), "Exit main") << joined(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Enter main"), 1) << joined(lines);
    EXPECT_TRUE(in_order(lines, {"argv[1]:111", "Exit main"})) << joined(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "argv[1]:222"), 0) << joined(lines);

    // Once the first run has ended, the next run has the log again.
    run_process(filter.path, {"333", "u", "t", "1", "", shortJob}, kNoPpd);
    EXPECT_TRUE(in_order(log_messages(filter.logFile), {"Enter main", "argv[1]:333", "Exit main"}));
  }
}

}  // namespace
