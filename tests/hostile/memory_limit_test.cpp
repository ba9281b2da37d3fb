// Memory stays bounded by the page: under an address-space limit, a header
// that asks for more than the limit gets its page refused, not a killed
// process.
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

// Address space the filter may have, in KiB: far below the pages asked for.
constexpr unsigned long kLimitKiB = 768UL * 1024;

// A page header asking for a gray page of about bytes bytes.
struct HostileHeader {
  std::string name;
  uint32_t width;
  uint32_t height;
};

const HostileHeader kHeaders[] = {
    {"just_below_2_gib", 8, 0x0FFFFFFF},     // 2 GiB - 8: allowed in size, not by the limit
    {"one_gib", 4096, 0x40000},               // 1 GiB
    {"height_ffffffff", 8, 0xFFFFFFFF},      // beyond 2 GiB: refused before any allocation
};

class MemoryLimit : public testing::TestWithParam<HostileHeader> {};

// Runs program on the job file with "ulimit -v" set in its shell.
testing_support::ProcessResult run_limited(Program program, const std::string& jobFile) {
  const std::string script = "ulimit -v " + std::to_string(kLimitKiB) + " && exec \"$0\" 7 user title 1 '' \"$1\"";
  return hostile::run_bounded("/bin/sh", {"-c", script, hostile::program_path(program), jobFile},
                              {{"PPD", std::nullopt}});
}

// Both programs announce the page, refuse it and end the job normally.
TEST_P(MemoryLimit, PageIsRefusedNotKilled) {
#ifdef QUILLON_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
  const HostileHeader& row = GetParam();
  const std::string jobFile = testing_support::scratch_path("limit-" + row.name + ".ras");
  testing_support::write_raster(jobFile, {{testing_support::gray_header(row.width, row.height), {}}});
  for (Program program : {Program::Zpl, Program::Tspl}) {
    SCOPED_TRACE(program == Program::Zpl ? "ZPL" : "TSPL");
    auto result = run_limited(program, jobFile);
    ASSERT_EQ(hostile::fault_of(result), "") << result.err;
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "PAGE: 1 1\nERROR: Unable to allocate memory\n");
    EXPECT_EQ(result.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Headers, MemoryLimit, testing::ValuesIn(kHeaders),
                         [](const testing::TestParamInfo<HostileHeader>& info) { return info.param.name; });

}  // namespace
