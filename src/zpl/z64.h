// Z64 graphic data: zlib stream, Base64 text and CRC-16 of the text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

extern const char ALPHA_BASE[65];
extern const std::array<uint16_t, 256> crc_table;

// Standard padded Base64 of len bytes into out (4 * ceil(len / 3) bytes).
char* Base64Encode(const uint8_t* data, int64_t len, char* out);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected).
uint16_t GetCRC16(const uint8_t* data, int32_t len);

// Upper-case hexadecimal digit of a value from 0 to 15.
char CharToHex(uint8_t value);

// The Z64 data of one page bitmap.
struct Z64Graphic {
  std::unique_ptr<char[]> text;  // Base64 text, no terminating zero
  uint32_t length;               // L, a multiple of 4
  uint16_t crc;                  // over the L characters of text
};

// Compresses and encodes n bytes of bitmap. False when memory is short;
// graphic is then left empty.
bool EncodeZ64(const uint8_t* bitmap, uint32_t n, Z64Graphic& graphic);

// Encodes a bitmap's zlib stream, made beforehand. False when memory is short.
bool EncodeZ64Stream(const uint8_t* stream, size_t length, Z64Graphic& graphic);
