// Z64 encoding: CRC-16 table, Base64, hex digits and the whole encoding.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "frame/log.h"
#include "zpl/z64.h"

namespace {

const uint8_t* bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

std::string base64(const std::string& data) {
  std::string out(4 * ((data.size() + 2) / 3), '?');
  Base64Encode(bytes(data), int64_t(data.size()), out.data());
  return out;
}

// Standard Base64 decoding, written apart from the encoder under test.
std::string decode_base64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  unsigned bits = 0, count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | unsigned(value(c));
    if ((count += 6) >= 8) out.push_back(char((bits >> (count -= 8)) & 0xFF));
  }
  return out;
}

// CRC-16/XMODEM worked out bit by bit (polynomial 0x1021, initial value 0,
// no reflection, no final exclusive-or), apart from the table under test.
uint16_t crc16_bitwise(const std::string& text) {
  unsigned crc = 0;
  for (unsigned char c : text) {
    crc ^= unsigned(c) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    crc &= 0xFFFF;
  }
  return uint16_t(crc);
}

// Inflates a zlib stream whose content should be size bytes.
std::vector<uint8_t> inflate_exactly(const std::string& stream, size_t size) {
  std::vector<uint8_t> out(size + 1);
  uLongf length = out.size();
  EXPECT_EQ(uncompress(out.data(), &length, bytes(stream), stream.size()), Z_OK);
  out.resize(length);
  return out;
}

TEST(Crc16, TableAndCheckValue) {
  EXPECT_EQ(crc_table[0], 0x0000);
  EXPECT_EQ(crc_table[1], 0x1021);
  EXPECT_EQ(crc_table[2], 0x2042);
  EXPECT_EQ(crc_table[128], 0x9188);
  EXPECT_EQ(crc_table[255], 0x1EF0);
  EXPECT_EQ(GetCRC16(bytes("123456789"), 9), 0x31C3);
  EXPECT_EQ(GetCRC16(nullptr, 0), 0);
  EXPECT_EQ(GetCRC16(bytes("eJxjAAAAAQAB"), 12), 0x1E74);
  // The bit-by-bit reference meets the published check value too.
  EXPECT_EQ(crc16_bitwise("123456789"), 0x31C3);
}

TEST(Base64, PaddingByRemainder) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  for (const auto& [data, text] : cases) EXPECT_EQ(base64(data), text);
}

TEST(CharToHex, UpperCaseDigits) {
  std::string digits;
  for (uint8_t v = 0; v < 16; ++v) digits += CharToHex(v);
  EXPECT_EQ(digits, "0123456789ABCDEF");
}

TEST(EncodeZ64, OneWhiteByte) {
  const uint8_t bitmap[1] = {0x00};
  Z64Graphic graphic{};
  ASSERT_TRUE(EncodeZ64(bitmap, 1, graphic));
  EXPECT_EQ(std::string(graphic.text.get(), graphic.length), "eJxjAAAAAQAB");
  EXPECT_EQ(graphic.crc, 0x1E74);
}

TEST(EncodeZ64, TextInflatesBackToTheBitmap) {
  std::mt19937 random(7);
  // A label-like bitmap (runs), and random bits past zlib's n + 20 worst case.
  std::vector<uint8_t> runs(104 * 300);
  for (size_t i = 0; i < runs.size(); ++i) runs[i] = (i / 37) % 3 == 0 ? 0xFF : 0x00;
  std::vector<uint8_t> noise(128 * 1024);
  for (uint8_t& b : noise) b = uint8_t(random());
  for (const auto* bitmap : {&runs, &noise}) {
    Z64Graphic graphic{};
    ASSERT_TRUE(EncodeZ64(bitmap->data(), uint32_t(bitmap->size()), graphic));
    std::string text(graphic.text.get(), graphic.length);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(text.find_first_not_of(std::string(ALPHA_BASE) + "="), std::string::npos);
    EXPECT_EQ(crc16_bitwise(text), graphic.crc);
    EXPECT_EQ(inflate_exactly(decode_base64(text), bitmap->size()), *bitmap);
  }
}

}  // namespace
