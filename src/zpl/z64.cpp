// Z64 graphic data: zlib stream, Base64 text and CRC-16 of the text.
#include "zpl/z64.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "frame/log.h"

const char ALPHA_BASE[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// Entry i: i << 8 shifted left eight times, xor 0x1021 after each carry.
constexpr uint16_t crc_entry(unsigned i) {
  unsigned value = i << 8;
  for (int bit = 0; bit < 8; ++bit) value = (value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1;
  return uint16_t(value);
}

constexpr std::array<uint16_t, 256> make_crc_table() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = crc_entry(i);
  return table;
}

// Largest zlib stream of n bytes: compress never runs out of room.
uLong stream_capacity(uint32_t n) { return std::max<uLong>(uLong{n} + 20, compressBound(n)); }

// Base64 length of len bytes.
uint32_t base64_length(uLong len) { return uint32_t(len % 3 == 0 ? len / 3 * 4 : (len / 3 + 1) * 4); }

}  // namespace

// The most-significant-bit-first table of the polynomial 0x1021.
extern const std::array<uint16_t, 256> crc_table = make_crc_table();

// Standard Base64 with padding, one unbroken run of characters.
char* Base64Encode(const uint8_t* data, int64_t len, char* out) {
  char* p = out;
  for (int64_t i = 0; i < len; i += 3) {
    unsigned b1 = data[i];
    unsigned b2 = i + 1 < len ? data[i + 1] : 0;
    unsigned b3 = i + 2 < len ? data[i + 2] : 0;
    *p++ = ALPHA_BASE[b1 >> 2];
    *p++ = ALPHA_BASE[((b1 & 3) << 4) | (b2 >> 4)];
    *p++ = ALPHA_BASE[((b2 & 15) << 2) | (b3 >> 6)];
    *p++ = ALPHA_BASE[b3 & 63];
  }
  if (len % 3 == 1) p[-2] = '=';
  if (len % 3 != 0) p[-1] = '=';
  return out;
}

// CRC-16/XMODEM, one table lookup per byte.
uint16_t GetCRC16(const uint8_t* data, int32_t len) {
  uint16_t crc = 0;
  for (int32_t i = 0; i < len; ++i) crc = uint16_t((crc << 8) ^ crc_table[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

// Upper-case hexadecimal digit.
char CharToHex(uint8_t value) { return char(value < 10 ? '0' + value : 'A' + value - 10); }

// zlib stream, Base64 text and CRC of one page bitmap, logging each step.
bool EncodeZ64(const uint8_t* bitmap, uint32_t n, Z64Graphic& graphic) {
  uLong capacity = stream_capacity(n);
  std::unique_ptr<uint8_t[]> stream(new (std::nothrow) uint8_t[capacity]);
  if (!stream) return false;
  WriteLog("Len:%ld\n", long(capacity));
  uLongf streamLength = capacity;
  int err = compress(stream.get(), &streamLength, bitmap, n);
  if (err != Z_OK) streamLength = 0;
  const char* streamText = reinterpret_cast<const char*>(stream.get());
  WriteLog("pZlib1:%s\n", std::string(streamText, strnlen(streamText, streamLength)).c_str());
  WriteLog("comprLen:%ld\n", long(streamLength));
  WriteLog("err:%d\n", err);
  if (err != Z_OK) return false;
  return EncodeZ64Stream(stream.get(), streamLength, graphic);
}

// Base64 text and CRC of a zlib stream, logging each step.
bool EncodeZ64Stream(const uint8_t* stream, size_t streamLength, Z64Graphic& graphic) {
  graphic.length = base64_length(streamLength);
  WriteLog("base64Len == %d", int(graphic.length));
  graphic.text.reset(new (std::nothrow) char[graphic.length]);
  if (!graphic.text) return false;
  WriteLog("Base64Encode Start");
  Base64Encode(stream, int64_t(streamLength), graphic.text.get());
  WriteLog("Base64Encode End");
  WriteLog("base64Buffer %u", unsigned(static_cast<unsigned char>(graphic.text[0])));
  graphic.crc = GetCRC16(reinterpret_cast<const uint8_t*>(graphic.text.get()), int32_t(graphic.length));
  WriteLog("crc %ld", long(graphic.crc));
  return true;
}
