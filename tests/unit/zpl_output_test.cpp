// The ZPL filter's labels, byte for byte, through the whole program.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "process.h"
#include "raster_file.h"

using namespace testing_support;

namespace {

// Runs the ZPL filter as its own process on raster pages written to a scratch file, then checks
// its output, messages and exit status. print_zpl makes the run, split_labels cuts the output into
// labels while checking their framing and CRC, and graphic_bitmap turns a label's text back into
// dots. Tests compare the output whole or look at the parts these helpers return.
const EnvChanges kNoPpd = {{"PPD", std::nullopt}};

ProcessResult print_zpl(const std::vector<RasterPage>& pages, const std::string& options = "") {
  const std::string path = scratch_path("zpl-job.ras");
  write_raster(path, pages);
  // The copies argument is 5 on purpose of contrast: the tests expect ^PQ to follow each page's
  // own count, so a filter using the argument would fail.
  return run_process(ZPL_FILTER, {"9", "user", "title", "5", options, path}, kNoPpd);
}

// One label format of the output, taken apart.
struct ZplLabel {
  std::string header;  // everything before the graphic field
  uint32_t byteCount, fieldCount, bytesPerRow;
  std::string base64;
  std::string crc;
  std::string quantity;  // the ^PQ value
};

// Reads a decimal number at pos and the separator after it.
uint32_t number_at(const std::string& out, size_t& pos, char separator) {
  size_t end = out.find(separator, pos);
  EXPECT_NE(end, std::string::npos);
  uint32_t value = uint32_t(std::stoul(out.substr(pos, end - pos)));
  // Leaves pos on the byte after the separator, so successive calls walk through "1,1,1,".
  pos = end + 1;
  return value;
}

// CRC-16/XMODEM of text as four upper-case hex digits, bit by bit.
std::string crc_digits(const std::string& text) {
  unsigned crc = 0;
  for (unsigned char c : text) {
    crc ^= unsigned(c) << 8;
    // The top bit decides whether the polynomial is applied; the mask keeps the wider unsigned at
    // 16 bits.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", crc);
  return digits;
}

// Takes the stream apart into labels; anything out of shape fails the test.
std::vector<ZplLabel> split_labels(const std::string& out) {
  std::vector<ZplLabel> labels;
  size_t pos = 0;
  while (pos < out.size()) {
    ZplLabel label{};
    EXPECT_EQ(out.compare(pos, 6, "^MN^XA"), 0) << "label start at " << pos;
    size_t field = out.find("^GFA,", pos);
    if (field == std::string::npos) {
      ADD_FAILURE() << "no graphic field after " << pos;
      break;
    }
    label.header = out.substr(pos, field - pos);
    pos = field + 5;
    label.byteCount = number_at(out, pos, ',');
    label.fieldCount = number_at(out, pos, ',');
    label.bytesPerRow = number_at(out, pos, ',');
    EXPECT_EQ(out.compare(pos, 5, ":Z64:"), 0);
    // The search starts behind ":Z64:", whose own colons would otherwise match; Base64 text
    // contains none.
    size_t textEnd = out.find(':', pos + 5);
    label.base64 = out.substr(pos + 5, textEnd - pos - 5);
    label.crc = out.substr(textEnd + 1, 4);
    // The CRC covers the Base64 text, not the compressed bytes or the bitmap.
    EXPECT_EQ(label.crc, crc_digits(label.base64));
    pos = textEnd + 5;
    EXPECT_EQ(out.compare(pos, 5, "\r\n^PQ"), 0);
    pos += 5;
    // Reading up to '^' also consumes the caret of ^XZ, so only "XZ" is left to compare.
    label.quantity = std::to_string(number_at(out, pos, '^'));
    EXPECT_EQ(out.compare(pos, 4, "XZ\r\n"), 0);
    pos += 4;
    labels.push_back(label);
  }
  return labels;
}

// The bitmap a Z64 graphic carries.
std::vector<uint8_t> graphic_bitmap(const ZplLabel& label) {
  std::string stream;
  unsigned bits = 0, count = 0;
  for (char c : label.base64) {
    if (c == '=') break;
    const char* p = std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", c);
    bits = (bits << 6) | unsigned(p - "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    // Each character adds six bits and a byte leaves once eight are waiting, so the count runs 6,
    // 12 to 4, 10 to 2, 8 to 0. "eJxj" gives 78 9C 63.
    if ((count += 6) >= 8) stream.push_back(char((bits >> (count -= 8)) & 0xFF));
  }
  // The spare byte lets a graphic one byte longer than stated show up in the returned size; a
  // longer one fails in uncompress.
  std::vector<uint8_t> bitmap(label.byteCount + 1);
  uLongf length = bitmap.size();
  EXPECT_EQ(uncompress(bitmap.data(), &length, reinterpret_cast<const Bytef*>(stream.data()), stream.size()), Z_OK);
  bitmap.resize(length);
  return bitmap;
}

// Eight white dots in one row make one zero byte, hence the counts 1,1,1.
TEST(ZplOutput, WhiteByteLabelByteForByte) {
  ProcessResult run = print_zpl({uniform_page(8, 1, 255)});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "PAGE: 1 1\n");
  EXPECT_EQ(run.out,
            "^MN^XA^LH0,0^MMT^PW480^LS0^POI^LL320\r\n"
            "^PR4\r\n"
            "~SD7\r\n"
            "^FO0,0,0\r\n"
            "^GFA,1,1,1,:Z64:eJxjAAAAAQAB:1E74\r\n"
            "^PQ1^XZ\r\n");
}

TEST(ZplOutput, HeaderCommandsFromTheSettings) {
  struct Case {
    const char* options;
    const char* header;
  };
  // 4 x 6 inches is 101.6 x 152.4 mm; 102 and 152 whole millimetres at 8 dots give 816 and 1216.
  // Negative offsets and darkness must come through unclamped.
  const Case cases[] = {
      {"PageSize=4.00x6.00in PrintSpeed=60 Darkness=25",
       "^MN^XA^LH0,0^MMT^PW816^LS0^POI^LL1216\r\n^PR6\r\n~SD25\r\n^FO0,0,0\r\n"},
      {"Horizontal=16 Vertical=24", "^MN^XA^LH0,0^MMT^PW480^LS0^POI^LL320\r\n^PR4\r\n~SD7\r\n^FO16,24,0\r\n"},
      {"Horizontal=-8 Vertical=-3 Darkness=-2",
       "^MN^XA^LH0,0^MMT^PW480^LS0^POI^LL320\r\n^PR4\r\n~SD-2\r\n^FO-8,-3,0\r\n"},
  };
  for (const Case& c : cases) {
    auto labels = split_labels(print_zpl({uniform_page(8, 1, 255)}, c.options).out);
    ASSERT_EQ(labels.size(), 1u) << c.options;
    EXPECT_EQ(labels[0].header, c.header);
  }
}

// 832 dots are 104 bytes a row, and 104 x 1218 rows is 126672, however short the compressed text
// is.
TEST(ZplOutput, GraphicCountsAreTheUncompressedSize) {
  auto labels = split_labels(print_zpl({uniform_page(832, 1218, 255)}).out);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].byteCount, 126672u);
  EXPECT_EQ(labels[0].fieldCount, 126672u);
  EXPECT_EQ(labels[0].bytesPerRow, 104u);
}

// A count of 0 must reach both ^PQ and the PAGE message unchanged, and every label repeats the
// full header.
TEST(ZplOutput, EveryPageIsOneCompleteFormatWithItsOwnQuantity) {
  ProcessResult run = print_zpl({uniform_page(16, 2, 0, 1), uniform_page(16, 2, 0, 0), uniform_page(16, 2, 0, 3)},
                                "Darkness=12");
  EXPECT_EQ(run.err, "PAGE: 1 1\nPAGE: 2 0\nPAGE: 3 3\n");
  auto labels = split_labels(run.out);
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].quantity, "1");
  EXPECT_EQ(labels[1].quantity, "0");
  EXPECT_EQ(labels[2].quantity, "3");
  for (const ZplLabel& label : labels) EXPECT_EQ(label.header, labels[0].header);
}

// Standard output must stay empty, without even a label start.
TEST(ZplOutput, JobWithoutPagesWritesNothingAndFails) {
  const std::string path = scratch_path("no-pages.ras");
  write_raster(path, {});
  ProcessResult run = run_process(ZPL_FILTER, {"1", "u", "t", "1", "", path}, kNoPpd);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ERROR: No pages found in the job\n");
  EXPECT_EQ(run.exitStatus, 1);
}

TEST(ZplOutput, PageCutShortKeepsItsRows) {
  RasterPage cut = uniform_page(16, 40, 0);
  // Keeps 10 of the 40 rows the page header still announces.
  cut.pixels.resize(16 * 10);
  auto labels = split_labels(print_zpl({cut}).out);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].byteCount, 80u);
  std::vector<uint8_t> expected(80, 0x00);
  // Ten black rows of two bytes are 20 bytes of 0xFF; the missing 30 rows come out white.
  std::fill(expected.begin(), expected.begin() + 20, 0xFF);
  EXPECT_EQ(graphic_bitmap(labels[0]), expected);
}

TEST(ZplOutput, IncompressiblePageInflatesWhole) {
  // 1024 x 1024 random dots: 128 KiB of bitmap that zlib cannot shrink.
  std::mt19937 random(11);
  // The fixed seed gives the same dots on every run.
  RasterPage noise = uniform_page(1024, 1024, 0);
  for (uint8_t& sample : noise.pixels) sample = (random() & 1) ? 0 : 255;
  auto labels = split_labels(print_zpl({noise}, "PrintMode=0").out);
  ASSERT_EQ(labels.size(), 1u);
  std::vector<uint8_t> bitmap = graphic_bitmap(labels[0]);
  ASSERT_EQ(bitmap.size(), 131072u);
  // Compares the first row dot by dot, leftmost dot in the highest bit: dot 9 is 0x40 of byte 1.
  // The later rows are covered by the size and by zlib's checksum.
  for (size_t i = 0; i < 1024; ++i)
    ASSERT_EQ(bool(bitmap[i / 8] & (0x80 >> (i % 8))), noise.pixels[i] == 0) << "dot " << i;
}

}  // namespace
