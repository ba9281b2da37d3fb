// Field text: ^CI character sets into Unicode, and Unicode into UTF-8.
#include "label/text_encoding.h"

#include <array>

namespace label {

namespace {

// Code page 850, bytes 0x80-0xFF.
const char16_t kCp850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Windows-1252, bytes 0x80-0xFF (U+FFFD where it has no character).
const char16_t kCp1252[128] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// The ASCII characters ISO 646 national variants replace, in this order.
constexpr char kNationalPositions[] = "#$@[\\]^`{|}~";

// One national variant of ^CI 1-12: what each of kNationalPositions becomes
// (0 = unchanged).
struct NationalRow {
  int ci;
  // Index k here pairs with index k of kNationalPositions, so both must keep the same order and
  // the same length of 12.
  char16_t replaced[12];
};
// A ^CI number without a row makes national_row return nullptr, and its ASCII bytes then stay as
// they are. Rows are found by their ci value, so their order does not matter.
const NationalRow kNational[] = {
    {2, {u'£', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},                                     // United Kingdom
    {4, {0, 0, 0, u'Æ', u'Ø', u'Å', 0, 0, u'æ', u'ø', u'å', 0}},                      // Denmark, Norway
    {5, {0, u'¤', u'É', u'Ä', u'Ö', u'Å', u'Ü', u'é', u'ä', u'ö', u'å', u'ü'}},      // Sweden, Finland
    {6, {0, 0, u'§', u'Ä', u'Ö', u'Ü', 0, 0, u'ä', u'ö', u'ü', u'ß'}},                // Germany
    {7, {u'£', 0, u'à', u'°', u'ç', u'§', 0, 0, u'é', u'ù', u'è', u'¨'}},            // France
    {9, {u'£', 0, u'§', u'°', u'ç', u'é', 0, u'ù', u'à', u'ò', u'è', u'ì'}},         // Italy
    {10, {0, 0, 0, u'¡', u'Ñ', u'¿', 0, 0, u'°', u'ñ', u'ç', 0}},                     // Spain
};

// The national row of a ^CI number, or nullptr.
const NationalRow* national_row(int ci) {
  for (const NationalRow& row : kNational)
    if (row.ci == ci) return &row;
  return nullptr;
}

// Decodes one UTF-8 sequence at i; U+FFFD and one byte on a bad sequence.
char32_t next_utf8(const std::string& bytes, std::size_t& i, bool& invalid) {
  // The caller must pass i below bytes.size(), as this byte is read before the length check.
  const unsigned char lead = static_cast<unsigned char>(bytes[i]);
  // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
  // byte (0x80-0xBF) or 0xF8 and above gives 0, which is a bad sequence.
  int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + std::size_t(length) > bytes.size()) {
    invalid = true;
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. One byte is taken whole, because 0x7F >> 1 would drop its bit 6.
  char32_t code = length == 1 ? lead : char32_t(lead & (0x7F >> length));
  for (int k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(bytes[i + std::size_t(k)]);
    // Stepping over the lead alone lets the byte that broke the sequence be decoded afresh: E2 41
    // gives U+FFFD, then "A".
    if ((next >> 6) != 2) {
      invalid = true;
      ++i;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, é.
    code = (code << 6) | (next & 0x3F);
  }
  // Indexed by length: the lowest code point that needs that many bytes. It rejects overlong forms
  // such as C0 80, which would decode to 0. Surrogates and values above 0x10FFFF are refused too.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    invalid = true;
    ++i;
    return 0xFFFD;
  }
  i += std::size_t(length);
  return code;
}

}  // namespace

// The field's bytes in Unicode under the ^CI character set; invalid tells
// whether UTF-8 (^CI28) held a bad sequence (shown as U+FFFD).
std::u32string decode_field_text(const std::string& bytes, int ci, bool& invalid) {
  std::u32string text;
  // Enough for every case, since each character consumes at least one byte.
  text.reserve(bytes.size());
  // Cleared once per field; next_utf8 only ever sets it, so one bad sequence marks the whole
  // field.
  invalid = false;
  const NationalRow* national = national_row(ci);
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (ci >= 28 && ci <= 30) {
      // next_utf8 advances i itself, by at least one byte, so this branch must come before the ++i
      // below.
      text.push_back(next_utf8(bytes, i, invalid));
      continue;
    }
    ++i;
    if (byte >= 0x80) {
      // Every set other than 27 and the UTF-8 ones reads high bytes as code page 850: 0x80 is €
      // under ^CI27, Ç otherwise. A gap in Windows-1252 yields U+FFFD without setting invalid.
      text.push_back(ci == 27 ? kCp1252[byte - 0x80] : kCp850[byte - 0x80]);
      continue;
    }
    char32_t code = byte;
    // The test uses the original byte, so a replacement is never replaced again. Under ^CI6, "["
    // matches position 3 and becomes Ä, while "#" has 0 there and stays.
    if (national != nullptr)
      for (int k = 0; k < 12; ++k)
        if (kNationalPositions[k] == char(byte) && national->replaced[k] != 0) code = national->replaced[k];
    text.push_back(code);
  }
  return text;
}

// Unicode text as UTF-8.
std::string to_utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // For example, U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace label
