// Memory stays bounded by the page: under an address-space limit, a header
// that asks for more than the filters print is refused before anything is
// allocated, the largest label of the PPDs prints in little memory, and a
// page the limit cannot hold is refused, not a killed process.
#include <gtest/gtest.h>

#include "hostile_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_ASAN 1
#endif
#endif

namespace {

using hostile::Program;

constexpr unsigned long kSmallLimitKiB = 64UL * 1024;  // the filter and a label page
constexpr unsigned long kLargeLimitKiB = 768UL * 1024;

// A page header, whether its rows follow, the address space the filter may
// have, and what both programs answer.
struct LimitCase {
  std::string name;
  uint32_t width;
  uint32_t height;
  bool withRows;
  unsigned long limitKiB;
  std::string err;  // exact standard error
  size_t labels;
};

const LimitCase kCases[] = {
    // 268 MB of bitmap from a 1.8 KB file: refused before any allocation,
    // which the small limit could not have held.
    {"page_65528_x_32767", 65528, 32767, false, kSmallLimitKiB,
     "PAGE: 1 1\nERROR: Page too large to print: 65528 x 32767 dots\n", 0},
    {"height_ffffffff", 8, 0xFFFFFFFF, false, kSmallLimitKiB,
     "PAGE: 1 1\nERROR: Page too large to print: 8 x 4294967295 dots\n", 0},
    // The largest label of the PPDs, 4.09 x 39 in, rows and all.
    {"largest_ppd_label", 830, 7917, true, kSmallLimitKiB, "PAGE: 1 1\n", 1},
    // 16 MiB of bitmap, the most the filters print: 128 MiB of gray page.
    {"largest_page_printed", 8192, 16384, false, kLargeLimitKiB, "PAGE: 1 1\n", 1},
    {"largest_page_without_memory", 8192, 16384, false, kSmallLimitKiB,
     "PAGE: 1 1\nERROR: Unable to allocate memory\n", 0},
};

class MemoryLimit : public testing::TestWithParam<LimitCase> {};

// Runs program on the job file with "ulimit -v" set in its shell.
testing_support::ProcessResult run_limited(Program program, const std::string& jobFile, unsigned long limitKiB) {
  const std::string script = "ulimit -v " + std::to_string(limitKiB) + " && exec \"$0\" 7 user title 1 '' \"$1\"";
  return hostile::run_bounded("/bin/sh", {"-c", script, hostile::program_path(program), jobFile},
                              {{"PPD", std::nullopt}});
}

// Both programs answer as the row says; a run with an "ERROR:" line fails.
TEST_P(MemoryLimit, BoundedByThePage) {
#ifdef QUILLON_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
  const LimitCase& row = GetParam();
  testing_support::RasterPage page{testing_support::gray_header(row.width, row.height), {}};
  if (row.withRows) page.pixels.assign(size_t(row.width) * row.height, 0x40);
  const std::string jobFile = testing_support::scratch_path("limit-" + row.name + ".ras");
  testing_support::write_raster(jobFile, {page}, CUPS_RASTER_WRITE_COMPRESSED);
  for (Program program : {Program::Zpl, Program::Tspl}) {
    SCOPED_TRACE(program == Program::Zpl ? "ZPL" : "TSPL");
    auto result = run_limited(program, jobFile, row.limitKiB);
    ASSERT_EQ(hostile::fault_of(result), "") << result.err;
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.exitStatus, row.labels == 1 ? 0 : 1);
    EXPECT_EQ(hostile::label_count(program, result.out), row.labels);
    if (row.labels == 0) {
      EXPECT_EQ(result.out, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Headers, MemoryLimit, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

}  // namespace
