// The checker's own Base64 decoder, bitwise CRC-16 and exact-size inflate.
#include "stream_codecs.h"

#include <zlib.h>

#include <algorithm>

namespace preview {

namespace {

// Value of a Base64 character, or -1 for any other byte.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A failed decoding at index with message.
Base64Result base64_error(size_t index, std::string message) {
  Base64Result result;
  result.errorAt = index;
  result.error = std::move(message);
  return result;
}

// Number of "=" at the end of the text (0 to 2), or -1 when misplaced.
int padding_of(std::string_view text) {
  // Everything from the first "=" on must be "=": "QQ==" gives 2, while "QQ=Q" and "Q===" give -1.
  const size_t first = text.find('=');
  if (first == std::string_view::npos) return 0;
  const size_t count = text.size() - first;
  if (count > 2 || text.find_first_not_of('=', first) != std::string_view::npos) return -1;
  return int(count);
}

// Owns a z_stream between inflateInit and inflateEnd.
struct Inflater {
  // Value-initialised because inflateInit reads the allocator and input fields, and zero selects
  // zlib's own allocator.
  z_stream stream{};
  bool started = false;
  Inflater() { started = inflateInit(&stream) == Z_OK; }
  ~Inflater() {
    if (started) inflateEnd(&stream);
  }
  // A copy would make two destructors call inflateEnd on the same zlib state.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

}  // namespace

// Decodes standard padded Base64, strictly.
Base64Result decode_base64(std::string_view text) {
  // Must come first: the index of the last data character, computed below, would wrap around on an
  // empty text.
  if (text.empty()) return base64_error(0, "Base64 text is empty");
  const int padding = padding_of(text);
  for (size_t i = 0; i < text.size(); ++i) {
    if (base64_value(text[i]) >= 0) continue;
    // With misplaced padding (-1) this is skipped, so the first "=" is the one reported.
    if (text[i] == '=' && padding > 0 && i + size_t(padding) >= text.size()) continue;
    if (text[i] == '=') return base64_error(i, "'=' inside the Base64 text");
    return base64_error(i, "byte " + std::to_string(unsigned(uint8_t(text[i]))) + " is not a Base64 character");
  }
  if (text.size() % 4 != 0)
    return base64_error(text.size(), "Base64 text of " + std::to_string(text.size()) +
                                         " characters is not a multiple of 4");
  const size_t last = text.size() - 1 - size_t(padding);
  // The last character carries bits beyond the final whole byte: 4 with two "=", 2 with one.
  // "QQ==" passes since Q is 16, but "QR==" fails since R is 17 and sets a low bit.
  const int unusedMask = padding == 2 ? 15 : padding == 1 ? 3 : 0;
  if ((base64_value(text[last]) & unusedMask) != 0)
    return base64_error(last, "Base64 padding bits are not zero");

  Base64Result result;
  result.bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    // "=" has the value -1, whose set bits would spoil the group, so it counts as 0.
    for (size_t k = 0; k < 4; ++k) group = group << 6 | uint32_t(std::max(0, base64_value(text[i + k])));
    // Only the last group is shortened: "QQ==" packs to 0x410000 and yields the single byte 0x41.
    const size_t bytes = i + 4 < text.size() ? 3 : 3 - size_t(padding);
    for (size_t k = 0; k < bytes; ++k) result.bytes.push_back(uint8_t(group >> (16 - 8 * k)));
  }
  result.ok = true;
  return result;
}

// CRC-16/XMODEM, one bit at a time, most significant bit first.
uint16_t crc16_xmodem(const uint8_t* data, size_t size) {
  uint16_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc = uint16_t(crc ^ (data[i] << 8));
    // The cast drops the bit shifted out of the 16. A single byte 0x01 starts as 0x0100, reaches
    // 0x8000 after seven shifts, and the eighth gives 0x1021.
    for (int bit = 0; bit < 8; ++bit) crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Inflates one zlib stream, expecting exactly expected bytes.
InflateResult inflate_exactly(const uint8_t* in, size_t size, size_t expected) {
  InflateResult result;
  Inflater inflater;
  if (!inflater.started) {
    result.detail = "zlib could not start";
    return result;
  }
  z_stream& zs = inflater.stream;
  size_t fed = 0;
  uint8_t chunk[16384];
  for (;;) {
    if (zs.avail_in == 0 && fed < size) {
      // Fed in pieces of at most 1 MiB, so that avail_in, a uInt, can hold the count for any size.
      const size_t piece = std::min<size_t>(size - fed, size_t{1} << 20);
      zs.next_in = const_cast<Bytef*>(in + fed);
      zs.avail_in = uInt(piece);
      fed += piece;
    }
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = sizeof chunk - zs.avail_out;
    result.consumed = fed - zs.avail_in;
    // Tested before the chunk is appended, which keeps the output within the expected size.
    if (result.bytes.size() + got > expected) {
      result.status = InflateStatus::TooLong;
      return result;
    }
    result.bytes.insert(result.bytes.end(), chunk, chunk + got);
    if (rc == Z_STREAM_END) {
      // A longer output has already returned, so the bytes are now fewer or exact. A short stream
      // is TooShort even when input follows it.
      result.status = result.bytes.size() < expected ? InflateStatus::TooShort
                      : result.consumed < size       ? InflateStatus::Trailing
                                                     : InflateStatus::Exact;
      return result;
    }
    // Z_BUF_ERROR only means that no progress was possible, and the test below settles it.
    // Z_NEED_DICT also ends here as corrupt.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      result.status = InflateStatus::Corrupt;
      result.detail = zs.msg != nullptr ? zs.msg : "zlib error " + std::to_string(rc);
      return result;
    }
    // A full chunk may leave output pending inside zlib, so the loop runs again even with all
    // input used. Empty input ends here on the first pass.
    if (zs.avail_in == 0 && fed == size && (rc == Z_BUF_ERROR || got < sizeof chunk)) {
      result.status = InflateStatus::Incomplete;
      return result;
    }
  }
}

}  // namespace preview
