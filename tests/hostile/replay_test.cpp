// Inputs that once went wrong, replayed in process through the page loop of
// both programs, exactly as the fuzzer ran them: each must end normally and
// print what it should.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "frame/log.h"
#include "hostile_support.h"
#include "raster/page_loop.h"
#include "tspl/tspl_profile.h"
#include "zpl/zpl_profile.h"

namespace {

using hostile::Program;

// One replayed input and the labels each program prints from it.
struct Replay {
  std::string name;
  std::function<std::string()> raster;
  size_t zplLabels;
  size_t tsplLabels;
};

// A page header with its own width, height and bytes per line, 8 bits deep.
cups_page_header2_t header_of(uint32_t width, uint32_t height, uint32_t bytesPerLine) {
  cups_page_header2_t header = testing_support::gray_header(width, height);
  header.cupsBytesPerLine = bytesPerLine;
  return header;
}

const Replay kReplays[] = {
    // No bitmap columns but 2^31 - 1 rows: the conversion spun through every
    // row of nothing. The TSPL program refuses the page as too large.
    {"zpl_no_columns_many_rows",
     [] { return hostile::raster_bytes({{header_of(0, 0x7FFFFFFF, 1), std::vector<uint8_t>(8, 0)}}); }, 1, 0},
    // The same with a row that is longer than the gray row could hold.
    {"zpl_no_columns_long_rows",
     [] { return hostile::raster_bytes({{header_of(0, 3, 5000), std::vector<uint8_t>(15000, 0)}}); }, 1, 1},
};

// A temporary file closed and removed with the object.
using TempFile = std::unique_ptr<FILE, int (*)(FILE*)>;

// Runs the page loop over the raster bytes, as main does; returns the labels written.
std::string replay(const std::string& raster, const FilterProfile& profile) {
  const std::string path = testing_support::scratch_path("replay.ras");
  testing_support::write_file(path, raster);
  cups_file_t* input = cupsFileOpen(path.c_str(), "r");
  if (input == nullptr) return "";
  TempFile out(std::tmpfile(), std::fclose);
  print_doc doc{};
  doc.pageWidth = 60;
  doc.pageHeight = 40;
  doc.mode = 5;
  FileSink sink(out.get());
  print_bitmap(doc, input, profile, sink);
  cupsFileClose(input);
  std::string written(size_t(std::ftell(out.get())), '\0');
  std::rewind(out.get());
  if (!written.empty() && std::fread(written.data(), 1, written.size(), out.get()) != written.size()) return "";
  return written;
}

class ReplayTest : public testing::TestWithParam<Replay> {};

void PrintTo(const Replay& row, std::ostream* out) { *out << row.name; }

// Both programs get through the input and print the labels it holds.
TEST_P(ReplayTest, EndsNormally) {
  InitLog("/dev/null");
  const std::string raster = GetParam().raster();
  EXPECT_EQ(hostile::label_count(Program::Zpl, replay(raster, zpl::profile())), GetParam().zplLabels);
  EXPECT_EQ(hostile::label_count(Program::Tspl, replay(raster, tspl::profile())), GetParam().tsplLabels);
  CloseLog();
}

INSTANTIATE_TEST_SUITE_P(Found, ReplayTest, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<Replay>& info) { return info.param.name; });

}  // namespace
