// The page loop over real raster streams written by libcups.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/page_loop.h"
#include "raster_file.h"
#include "tspl/tspl_profile.h"
#include "zpl/zpl_profile.h"

using namespace testing_support;

namespace {

// What the page writer was handed, per page.
struct WrittenPage {
  uint32_t bytesPerRow, rows, copies;
  std::vector<uint8_t> bitmap;
};
std::vector<WrittenPage> g_written;

bool record_page(const print_doc&, PageImage& page, OutputSink&) {
  make_page_bitmap(page);
  g_written.push_back({page.bytesPerRow, page.rows, page.numCopies,
                       std::vector<uint8_t>(page.bitmap, page.bitmap + size_t(page.bytesPerRow) * page.rows)});
  return true;
}

// A filter's profile with a page writer that records instead of printing.
FilterProfile recording(const FilterProfile& profile) {
  FilterProfile copy = profile;
  copy.writePage = record_page;
  return copy;
}

struct LoopRun {
  std::string err;
  std::vector<WrittenPage> pages;
};

// Runs the page loop of a filter over a raster file, in mode 0.
LoopRun run_loop(const FilterProfile& profile, const std::string& path) {
  g_written.clear();
  print_doc doc{};
  cups_file_t* file = cupsFileOpen(path.c_str(), "r");
  EXPECT_NE(file, nullptr);
  FilterProfile recorder = recording(profile);
  ::testing::internal::CaptureStderr();
  FileSink output(stdout);
  EXPECT_EQ(print_bitmap(doc, file, recorder, output), 0);
  LoopRun run{::testing::internal::GetCapturedStderr(), g_written};
  cupsFileClose(file);
  return run;
}

std::string raster(const std::string& name, const std::vector<RasterPage>& pages,
                   cups_mode_t mode = CUPS_RASTER_WRITE) {
  std::string path = scratch_path(name);
  write_raster(path, pages, mode);
  return path;
}

// A 16-bit gray page 8 pixels wide and 2 rows high: per row, four dark and
// four blank samples' first bytes, then dark bytes that would show if the
// row were taken as 8-bit.
RasterPage gray_header_page_16bit() {
  RasterPage page = uniform_page(8, 2, 0);
  page.header.cupsBitsPerColor = page.header.cupsBitsPerPixel = 16;
  page.header.cupsBytesPerLine = 16;
  std::vector<uint8_t> row = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  page.pixels = row;
  page.pixels.insert(page.pixels.end(), row.begin(), row.end());
  return page;
}

const FilterProfile* const kProfiles[] = {&zpl::profile(), &tspl::profile()};

TEST(PageLoop, PagesAreNumberedAndCarryTheirOwnCopies) {
  auto path = raster("three.ras", {uniform_page(8, 2, 0, 1), uniform_page(8, 2, 0, 0), uniform_page(8, 2, 0, 3)});
  for (const FilterProfile* profile : kProfiles) {
    LoopRun run = run_loop(*profile, path);
    EXPECT_EQ(run.err, "PAGE: 1 1\nPAGE: 2 0\nPAGE: 3 3\n");
    ASSERT_EQ(run.pages.size(), 3u);
    EXPECT_EQ(run.pages[2].copies, 3u);
  }
}

TEST(PageLoop, HeaderWithoutRowsOrBytesEndsTheJob) {
  RasterPage noRows = uniform_page(8, 2, 0);
  noRows.header.cupsHeight = 0;
  noRows.pixels.clear();
  RasterPage noBytes = uniform_page(8, 2, 0);
  noBytes.header.cupsBytesPerLine = 0;
  noBytes.pixels.clear();
  for (const RasterPage& stopper : {noRows, noBytes}) {
    auto path = raster("stop.ras", {uniform_page(8, 2, 0), stopper, uniform_page(8, 2, 0)});
    for (const FilterProfile* profile : kProfiles) {
      LoopRun run = run_loop(*profile, path);
      EXPECT_EQ(run.err, "PAGE: 1 1\n");
      EXPECT_EQ(run.pages.size(), 1u);
    }
  }
}

TEST(PageLoop, NoPagesFromEmptyOrGarbageInput) {
  auto empty = scratch_path("empty.ras");
  write_file(empty, "");
  auto garbage = scratch_path("garbage.ras");
  write_file(garbage, std::string(4096, 'x'));
  for (const std::string& path : {empty, garbage})
    for (const FilterProfile* profile : kProfiles) {
      LoopRun run = run_loop(*profile, path);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(run.pages.empty());
    }
}

TEST(PageLoop, StreamCutShortKeepsThePageFullHeightWithBlankRows) {
  // Every stream version of libcups' writer; rows that fill the gray row
  // (16 samples) and rows that do not (20 samples, read in batches).
  for (cups_mode_t mode : {CUPS_RASTER_WRITE, CUPS_RASTER_WRITE_COMPRESSED, CUPS_RASTER_WRITE_PWG})
  for (uint32_t width : {16u, 20u}) {
    // Rows 0 to 100, each unlike the one before, so that compressing
    // writers do not hold them back as repeats.
    RasterPage cut = uniform_page(width, 400, 0);
    cut.pixels.resize(width * 101);
    for (size_t i = 0; i < cut.pixels.size(); ++i) cut.pixels[i] = (i / width) % 2 ? 10 : 0;
    auto path = raster("cut.ras", {cut}, mode);
    for (const FilterProfile* profile : kProfiles) {
      LoopRun run = run_loop(*profile, path);
      ASSERT_EQ(run.pages.size(), 1u) << "mode " << mode;
      const WrittenPage& page = run.pages[0];
      const uint32_t bytesPerRow = page.bytesPerRow;
      EXPECT_EQ(page.rows, 400u);
      EXPECT_EQ(page.bitmap[98 * bytesPerRow], 0xFF) << "mode " << mode << " width " << width;
      EXPECT_EQ(page.bitmap[101 * bytesPerRow], 0x00) << "mode " << mode << " width " << width;
      EXPECT_EQ(page.bitmap.back(), 0x00);
    }
  }
}

TEST(PageLoop, SamplesPastTheWidthAreBlank) {
  // Odd widths read row by row; widths that are a multiple of 8 in one go.
  auto path = raster("w203.ras", {uniform_page(203, 3, 0), uniform_page(16, 3, 0)});
  for (const FilterProfile* profile : kProfiles) {
    LoopRun run = run_loop(*profile, path);
    ASSERT_EQ(run.pages.size(), 2u);
    EXPECT_EQ(run.pages[0].bytesPerRow, 26u);
    for (uint32_t row = 0; row < 3; ++row) {
      EXPECT_EQ(run.pages[0].bitmap[row * 26 + 24], 0xFF);
      EXPECT_EQ(run.pages[0].bitmap[row * 26 + 25], 0xE0);  // last 5 bits blank
    }
    EXPECT_EQ(run.pages[1].bitmap, std::vector<uint8_t>(6, 0xFF));
  }
}

TEST(PageLoop, BitmapWidthBasisDiffersForOneBitPages) {
  // 1-bit page: 64 pixels in 8 bytes per line; every byte is read as a sample.
  RasterPage page = uniform_page(64, 2, 0);
  page.header.cupsBitsPerColor = page.header.cupsBitsPerPixel = 1;
  page.header.cupsBytesPerLine = 8;
  page.pixels.assign(16, 0x00);
  auto path = raster("onebit.ras", {page});
  LoopRun zpl = run_loop(zpl::profile(), path);
  ASSERT_EQ(zpl.pages.size(), 1u);
  EXPECT_EQ(zpl.pages[0].bytesPerRow, 8u);
  EXPECT_EQ(zpl.pages[0].bitmap[0], 0xFF);  // the 8 samples read
  EXPECT_EQ(zpl.pages[0].bitmap[1], 0x00);  // the rest stays blank
  LoopRun tspl = run_loop(tspl::profile(), path);
  ASSERT_EQ(tspl.pages.size(), 1u);
  EXPECT_EQ(tspl.pages[0].bytesPerRow, 1u);
  EXPECT_EQ(tspl.pages[0].bitmap, std::vector<uint8_t>(2, 0xFF));
}

TEST(PageLoop, WideSamplesStayInStepInTheZplFilter) {
  // 16-bit gray: rows twice as long as the width; the first half of each row
  // is kept, and the next page is still found where it starts.
  RasterPage wide = gray_header_page_16bit();
  auto path = raster("16bit.ras", {wide, uniform_page(8, 1, 0, 5)});
  LoopRun run = run_loop(zpl::profile(), path);
  EXPECT_EQ(run.err, "PAGE: 1 1\nPAGE: 2 5\n");
  ASSERT_EQ(run.pages.size(), 2u);
  EXPECT_EQ(run.pages[0].bytesPerRow, 1u);
  EXPECT_EQ(run.pages[0].bitmap, (std::vector<uint8_t>{0xF0, 0xF0}));
  EXPECT_EQ(run.pages[1].bitmap, std::vector<uint8_t>{0xFF});
}

// A page header of the given sizes with no rows behind it.
RasterPage header_only(uint32_t width, uint32_t height, uint32_t bytesPerLine) {
  RasterPage page = uniform_page(8, 1, 0);
  page.header.cupsWidth = width;
  page.header.cupsHeight = height;
  page.header.cupsBytesPerLine = bytesPerLine;
  page.pixels.clear();
  return page;
}

TEST(PageLoop, PagesReaching2GiBAreRefusedAfterTheirPageLine) {
  struct Case {
    const char* what;
    const FilterProfile* profile;
    RasterPage page;
  };
  const Case cases[] = {
      {"64 KiB x 32768 rows", &zpl::profile(), header_only(0x10000, 0x8000, 0x10000)},
      {"64 KiB x 32768 rows", &tspl::profile(), header_only(0x10000, 0x8000, 0x10000)},
      {"4G rows", &zpl::profile(), header_only(8, 0xFFFFFFFF, 8)},
      {"4G rows", &tspl::profile(), header_only(8, 0xFFFFFFFF, 8)},
      {"width that wraps 32 bits", &zpl::profile(), header_only(0xFFFFFFFF, 2, 8)},
      {"2 GiB rows", &tspl::profile(), header_only(8, 2, 0x7FFFFFF0)},
  };
  for (const Case& c : cases) {
    auto path = raster("huge.ras", {uniform_page(8, 1, 0), c.page, uniform_page(8, 1, 0)});
    LoopRun run = run_loop(*c.profile, path);
    EXPECT_EQ(run.err, "PAGE: 1 1\nPAGE: 2 1\nERROR: Unable to allocate memory\n") << c.what;
    EXPECT_EQ(run.pages.size(), 1u) << c.what;
  }
}

TEST(PageLoop, GeometryIsComputedWithoutWrapping) {
  EXPECT_EQ(page_geometry(203, 10).bytesPerRow, 26u);
  EXPECT_EQ(page_geometry(203, 10).graySize, 2080u);
  EXPECT_TRUE(page_geometry(0x10000, 0x7FFF).fits);
  EXPECT_FALSE(page_geometry(0x10000, 0x8000).fits);
  EXPECT_FALSE(page_geometry(0xFFFFFFFF, 1).fits);
  EXPECT_FALSE(page_geometry(8, 0xFFFFFFFF).fits);
  EXPECT_TRUE(page_geometry(0, 0xFFFFFFFF).fits);
}

}  // namespace
