// The checker's own decoders for graphic data: Base64, CRC-16/XMODEM and
// zlib inflation to an exact size. Deliberately independent of the
// filters' encoders, so that a fault there cannot hide behind the same
// fault here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

// The bytes of a Base64 text, or where and why the text is not well-formed.
struct Base64Result {
  bool ok = false;
  std::vector<uint8_t> bytes;
  size_t errorAt = 0;  // index into the text
  std::string error;
};

// Decodes standard padded Base64 (A-Z a-z 0-9 + /, "=" padding), strictly.
Base64Result decode_base64(std::string_view text);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected), bit by bit.
uint16_t crc16_xmodem(const uint8_t* data, size_t size);

enum class InflateStatus {
  Exact,       // one complete stream, exactly the expected bytes, nothing after it
  TooShort,    // the stream ends before the expected bytes
  TooLong,     // the stream holds more than the expected bytes
  Trailing,    // exactly the expected bytes, but input follows the stream
  Incomplete,  // the input ends inside the stream
  Corrupt,     // zlib rejects the stream
};

struct InflateResult {
  InflateStatus status = InflateStatus::Corrupt;
  std::vector<uint8_t> bytes;  // what was inflated, at most expected bytes
  size_t consumed = 0;         // input bytes used (at the stream's end or at the error)
  std::string detail;          // zlib's message when corrupt
};

// Inflates one zlib stream from in, expecting exactly expected bytes. The
// output never grows past expected bytes, whatever the stream claims.
InflateResult inflate_exactly(const uint8_t* in, size_t size, size_t expected);

}  // namespace preview
