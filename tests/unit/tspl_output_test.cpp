// The TSPL filter's label blocks, byte for byte, through the whole program.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "process.h"
#include "raster_file.h"

using namespace testing_support;

namespace {

// Runs the filter program as a separate process and checks the exact bytes it prints. print_tspl
// writes the pages to a raster file and starts the filter on it, without a PPD so that the
// built-in defaults apply. Simple labels are compared whole; elsewhere split_blocks cuts the
// output into TsplBlock records so that a test can look at one part. Expected bitmaps come from
// inverted_bitmap, which works from the samples and shares no code with the filter.
const EnvChanges kNoPpd = {{"PPD", std::nullopt}};

// Starts after the GAP line because that line varies with MediaTracking. SPEED 4 and DENSITY 7 are
// the built-in speed and darkness, so this text only fits jobs that leave both alone.
const char kSetupAfterGap[] =
    "SPEED 4\r\nDENSITY 7\r\nDIRECTION 0,0\r\nREFERENCE 0,0\r\nOFFSET 0.000\r\nSHIFT 0\r\n"
    "SET PEEL OFF\r\nSET CUTTER OFF\r\nSET PARTIAL_CUTTER OFF\r\nSET TEAR ON\r\nCLS\r\n";

ProcessResult print_tspl(const std::vector<RasterPage>& pages, const std::string& options = "",
                         const std::string& copies = "1") {
  // Each call rewrites the same file, and run_process hands back the finished output, so results
  // of earlier calls stay valid.
  const std::string path = scratch_path("tspl-job.ras");
  write_raster(path, pages);
  return run_process(TSPL_FILTER, {"9", "user", "title", copies, options, path}, kNoPpd);
}

// The inverted bitmap the filter should send for an 8-bit page in a
// threshold mode, worked out dot by dot: a sample at or below the threshold
// (128 in mode 0, 155 in modes 1 and 5) is a dot; in TSPL a dot is a 0 bit,
// most significant bit leftmost; bits past the width stay 1 (blank).
std::string inverted_bitmap(const RasterPage& page, int mode) {
  const int threshold = mode == 0 ? 128 : 155;
  const uint32_t width = page.header.cupsWidth, height = page.header.cupsHeight;
  // Rounds up to whole bytes: 12 dots need (12 + 7) / 8 = 2 bytes.
  const uint32_t bytesPerRow = (width + 7) / 8;
  // Starting from all ones leaves blank dots and the padding bits correct without further work;
  // the loop only clears bits.
  std::string bitmap(size_t(bytesPerRow) * height, '\xFF');
  // Samples are found at y * width + x, so the page must have one byte per dot and no padding
  // between rows. For x = 10 the dot is in byte 1 under the mask 0x80 >> 2 = 0x20.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (page.pixels[size_t(y) * width + x] <= threshold)
        bitmap[size_t(y) * bytesPerRow + x / 8] = char(uint8_t(bitmap[size_t(y) * bytesPerRow + x / 8]) & ~(0x80 >> (x % 8)));
  return bitmap;
}

std::string zlib_compress(const std::string& data) {
  std::string out(compressBound(data.size()), '\0');
  uLongf length = out.size();
  // length goes in as the buffer's capacity and comes out as the stream's size. Tests compare this
  // stream byte for byte, so the filter has to match what compress produces at its default level.
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                     data.size()),
            Z_OK);
  out.resize(length);
  return out;
}

// One label block taken apart by counts: the BITMAP data may hold any byte.
struct TsplBlock {
  std::string setup;  // SIZE up to and including CLS
  int x, y;
  uint32_t bytesPerRow, rows;
  // 0 means raw rows, 3 a zlib stream preceded by its length.
  int mode;
  // Kept as sent: in mode 3 this is still the compressed stream.
  std::string data;
  std::string print;  // the PRINT line
};

std::vector<TsplBlock> split_blocks(const std::string& out) {
  // The last group is optional because only mode 3 states a data length.
  static const std::regex bitmapHeader("BITMAP (-?\\d+),(-?\\d+),(\\d+),(\\d+),([03]),(?:(\\d+),)?");
  std::vector<TsplBlock> blocks;
  size_t at = 0;
  while (at < out.size()) {
    size_t bitmapAt = out.find("BITMAP ", at);
    std::smatch m;
    // Must be a named string, as the match results point into it. Taking 64 bytes keeps the search
    // out of most of the bitmap, and starting at out.size() when nothing is found gives an empty
    // string where npos would throw.
    std::string rest = out.substr(bitmapAt == std::string::npos ? out.size() : bitmapAt, 64);
    if (bitmapAt == std::string::npos || !std::regex_search(rest, m, bitmapHeader) || m.position(0) != 0) {
      // Records the failure and returns the blocks found so far; the callers' check on the block
      // count then stops the test.
      ADD_FAILURE() << "no BITMAP at " << at;
      break;
    }
    TsplBlock block{out.substr(at, bitmapAt - at), std::stoi(m[1]), std::stoi(m[2]), uint32_t(std::stoul(m[3])),
                    uint32_t(std::stoul(m[4])), std::stoi(m[5]), "", ""};
    // Raw data has no stated length, so it follows from the header: 60 bytes times 320 rows is
    // 19200.
    size_t dataLength = block.mode == 0 ? size_t(block.bytesPerRow) * block.rows : std::stoul(m[6]);
    size_t dataAt = bitmapAt + size_t(m.length(0));
    block.data = out.substr(dataAt, dataLength);
    // Searching begins past the data and its closing line break. A search from the data's start
    // could stop at a CR LF pair inside the bitmap.
    size_t printEnd = out.find("\r\n", dataAt + dataLength + 2);
    EXPECT_EQ(out.substr(dataAt + dataLength, 8), "\r\nPRINT ");
    block.print = out.substr(dataAt + dataLength + 2, printEnd + 2 - (dataAt + dataLength + 2));
    blocks.push_back(block);
    at = printEnd == std::string::npos ? out.size() : printEnd + 2;
  }
  return blocks;
}

// A 60 x 40 mm page with some dots and some gray.
RasterPage sample_page() {
  RasterPage page = uniform_page(480, 320, 255);
  // Alternate 40-dot squares get a ramp of x % 256 and the others stay white. Samples from 129 to
  // 155 are dots in mode 5 but blank in mode 0, so the page tells the two thresholds apart.
  for (uint32_t y = 0; y < 320; ++y)
    for (uint32_t x = 0; x < 480; ++x)
      if ((x / 40 + y / 40) % 2 == 0) page.pixels[y * 480 + x] = uint8_t(x % 256);
  return page;
}

TEST(TsplOutput, SixtyByFortyLabelByteForByte) {
  const RasterPage page = sample_page();
  const std::string setup = std::string("SIZE 60mm,40mm\r\nGAP 0.000,0.000\r\n") + kSetupAfterGap;
  // Mode 5 is the built-in print mode, which applies because the jobs below give no PrintMode.
  const std::string bitmap = inverted_bitmap(page, 5);
  ASSERT_EQ(bitmap.size(), 19200u);

  ProcessResult raw = print_tspl({page});
  EXPECT_EQ(raw.err, "PAGE: 1 1\n");
  EXPECT_EQ(raw.out, setup + "BITMAP 0,0,60,320,0," + bitmap + "\r\nPRINT 1,1\r\n");

  const std::string stream = zlib_compress(bitmap);
  ProcessResult zlib = print_tspl({page}, "TransferSpeed=1");
  EXPECT_EQ(zlib.err, "PAGE: 1 1\n");
  EXPECT_EQ(zlib.out, setup + "BITMAP 0,0,60,320,3," + std::to_string(stream.size()) + "," + stream +
                          "\r\nPRINT 1,1\r\n");
}

TEST(TsplOutput, GapLineFollowsMediaTracking) {
  // Only 0, 1 and 2 produce a GAP line; values outside that range leave it out.
  const std::pair<const char*, const char*> cases[] = {
      {"MediaTracking=0", "GAP 0.000,0.000\r\n"}, {"MediaTracking=1", "GAP 0.120,0.000\r\n"},
      {"MediaTracking=2", "GAP 0.120,0.000\r\n"}, {"MediaTracking=3", ""},
      {"MediaTracking=-1", ""},
  };
  for (const auto& [options, gap] : cases) {
    auto blocks = split_blocks(print_tspl({uniform_page(8, 1, 255)}, options).out);
    ASSERT_EQ(blocks.size(), 1u) << options;
    EXPECT_EQ(blocks[0].setup, std::string("SIZE 60mm,40mm\r\n") + gap + kSetupAfterGap) << options;
  }
}

TEST(TsplOutput, OnlyTransferSpeedOneCompresses) {
  const std::pair<const char*, int> cases[] = {
      {"TransferSpeed=0", 0}, {"TransferSpeed=1", 3}, {"TransferSpeed=2", 0}, {"", 0}};
  for (const auto& [options, mode] : cases) {
    // A white page compresses well, so mode 0 in the result comes from the option and not from the
    // fallback to raw data.
    auto blocks = split_blocks(print_tspl({uniform_page(200, 50, 255)}, options).out);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mode, mode) << options;
  }
}

TEST(TsplOutput, WhitePageIsAllOnesInEveryMode) {
  for (int mode = 0; mode <= 4; ++mode) {
    // 37 dots take 5 bytes, so 5 rows make 25 bytes, with the 3 padding bits of each row also 1.
    auto blocks = split_blocks(print_tspl({uniform_page(37, 5, 255)}, "PrintMode=" + std::to_string(mode)).out);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].data, std::string(25, '\xFF')) << "mode " << mode;
  }
}

TEST(TsplOutput, BlackPageKeepsTrailingBitsBlank) {
  auto blocks = split_blocks(print_tspl({uniform_page(12, 3, 0)}, "PrintMode=0").out);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].bytesPerRow, 2u);
  // Each row is eight dots, 0x00, then four dots and four padding bits, 0x0F. The explicit length
  // of 6 is needed because the text starts with a zero byte.
  EXPECT_EQ(blocks[0].data, std::string("\x00\x0F\x00\x0F\x00\x0F", 6));
}

TEST(TsplOutput, DataBytesGoOutUnescaped) {
  // Four bytes whose inverted bitmaps are CR, LF, comma and quote.
  const uint8_t wanted[] = {'\r', '\n', ',', '"'};
  RasterPage page = uniform_page(32, 1, 255);
  // A 0 bit in the wanted byte needs a black sample. CR is 0x0D, binary 00001101, so samples 0 to
  // 3 and 6 of the first byte turn black.
  for (int x = 0; x < 32; ++x)
    if (uint8_t(~wanted[x / 8]) & (0x80 >> (x % 8))) page.pixels[size_t(x)] = 0;
  auto blocks = split_blocks(print_tspl({page}, "PrintMode=0").out);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].data, "\r\n,\"");
}

TEST(TsplOutput, OffsetsCopiesAndPagesRepeat) {
  // Copies come from each page's header: the command line says 1, yet the first label is printed 3
  // times.
  ProcessResult run = print_tspl({uniform_page(16, 2, 0, 3), uniform_page(16, 2, 255, 1)},
                                 "Horizontal=-8 Vertical=0", "1");
  EXPECT_EQ(run.err, "PAGE: 1 3\nPAGE: 2 1\n");
  auto blocks = split_blocks(run.out);
  ASSERT_EQ(blocks.size(), 2u);
  // The header is 18 characters long, and the two zero bytes after it are the first row of the
  // black page.
  EXPECT_EQ(run.out.substr(run.out.find("BITMAP"), 20), std::string("BITMAP -8,0,2,2,0,\x00\x00", 20));
  EXPECT_EQ(blocks[0].print, "PRINT 1,3\r\n");
  EXPECT_EQ(blocks[1].print, "PRINT 1,1\r\n");
  EXPECT_EQ(blocks[1].setup, blocks[0].setup);
}

TEST(TsplOutput, ZlibStreamCoversExactlyTheInvertedBitmap) {
  const RasterPage page = sample_page();
  auto blocks = split_blocks(print_tspl({page}, "TransferSpeed=1 PrintMode=0").out);
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].mode, 3);
  const std::string expected = inverted_bitmap(page, 0);
  // One spare byte lets a stream that is one byte too long show up as a difference in size.
  std::string inflated(expected.size() + 1, '\0');
  uLongf length = inflated.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                       reinterpret_cast<const Bytef*>(blocks[0].data.data()), blocks[0].data.size()),
            Z_OK);
  inflated.resize(length);
  EXPECT_EQ(inflated, expected);
}

TEST(TsplOutput, IncompressiblePageFallsBackToRaw) {
  // The fixed seed gives the same page on every run. Its 8192 bytes of random bits leave zlib
  // nothing to shorten, so raw data is expected although compression was asked for.
  std::mt19937 random(3);
  RasterPage noise = uniform_page(256, 256, 0);
  for (uint8_t& sample : noise.pixels) sample = (random() & 1) ? 0 : 255;
  ProcessResult run = print_tspl({noise}, "TransferSpeed=1 PrintMode=0");
  auto blocks = split_blocks(run.out);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].mode, 0);
  EXPECT_EQ(blocks[0].data, inverted_bitmap(noise, 0));
}

}  // namespace
