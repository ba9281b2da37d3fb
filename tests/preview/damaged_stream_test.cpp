// Real filter output, damaged one way at a time: each damage is caught with
// its own message, in the right label and at the right byte.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "preview_fixtures.h"
#include "stream_codecs.h"
#include "zpl/z64.h"

namespace {

enum class Source { Zpl, TsplRaw, TsplZlib };

// Two labels of 64 x 24 dots (8 bytes x 24 rows) from each kind of output, made once.
const std::string& filter_output(Source source) {
  static const std::map<Source, std::string> outputs = [] {
    const std::vector<testing_support::RasterPage> pages = {preview_test::pattern_page(64, 24, 1),
                                                            preview_test::pattern_page(64, 24, 2)};
    return std::map<Source, std::string>{
        {Source::Zpl, preview_test::run_filter(ZPL_FILTER, pages, "PrintMode=2")},
        {Source::TsplRaw, preview_test::run_filter(TSPL_FILTER, pages, "PrintMode=2")},
        {Source::TsplZlib, preview_test::run_filter(TSPL_FILTER, pages, "PrintMode=2 TransferSpeed=1")}};
  }();
  return outputs.at(source);
}

// Position of the first occurrence of what at or after from; fails the test when missing.
size_t find(const std::string& stream, const std::string& what, size_t from = 0) {
  const size_t at = stream.find(what, from);
  EXPECT_NE(at, std::string::npos) << what;
  return at == std::string::npos ? 0 : at;
}

// The ":" that ends the first Z64 Base64 text.
size_t crc_colon(const std::string& s) { return find(s, ":", find(s, ":Z64:") + 5); }

// First byte of the first BITMAP's data: after the header's fifth (mode 0)
// or sixth (mode 3) comma.
size_t bitmap_data(const std::string& s) {
  size_t at = find(s, "BITMAP ");
  const int commas = s.find(",3,", at) < s.find("\r\n", at) ? 6 : 5;
  for (int k = 0; k < commas; ++k) at = find(s, ",", at) + 1;
  return at;
}

// The zlib length stated in the first BITMAP header, and where its digits are.
size_t stated_length(const std::string& s, size_t& digits) {
  digits = find(s, ",3,", find(s, "BITMAP ")) + 3;
  return std::stoul(s.substr(digits, find(s, ",", digits) - digits));
}

// Replaces the first BITMAP's stated zlib length by its value plus delta;
// returns the old length.
size_t restate_length(std::string& s, int delta) {
  size_t digits = 0;
  const size_t length = stated_length(s, digits);
  s.replace(digits, std::to_string(length).size(), std::to_string(length + delta));
  return length;
}

// A damage: changes the stream and returns the offset where it should be reported.
struct Damage {
  const char* name;
  Source source;
  std::function<size_t(std::string&)> apply;
  int label;
  std::string message;  // a part of the expected message
  bool graphicShown;    // the label's graphic still decodes
};

const Damage kDamages[] = {
    {"FlippedCrcDigit", Source::Zpl,
     [](std::string& s) {
       const size_t digit = crc_colon(s) + 1;
       s[digit] = s[digit] == '0' ? '1' : '0';
       return digit;
     },
     1, "Z64 CRC is ", false},
    {"TruncatedBase64", Source::Zpl,
     [](std::string& s) {
       const size_t colon = crc_colon(s);
       s.erase(colon - 3, 3);
       return colon - 3;
     },
     1, "is not a multiple of 4", false},
    {"ByteCountDiffersFromFieldCount", Source::Zpl,
     [](std::string& s) {
       const size_t count = find(s, "^GFA,") + 5;
       s.replace(count, 3, "193");  // 192 bytes stated as 193
       return find(s, ",", count) + 1;
     },
     1, "^GFA field count 192 differs from byte count 193", false},
    {"BothCountsWrong", Source::Zpl,
     [](std::string& s) {
       const size_t count = find(s, "^GFA,") + 5;
       s.replace(count, 7, "200,200");  // 25 rows of 8 bytes, one more than sent
       return find(s, ":Z64:") + 5;
     },
     1, "zlib stream inflates to 192 bytes, ^GFA states 200", false},
    {"CorruptZlibHeaderWithValidCrc", Source::Zpl,
     [](std::string& s) {
       const size_t text = find(s, ":Z64:") + 5, colon = crc_colon(s);
       s[text + 1] = 'K';  // 78 9C becomes 78 AC, whose header check fails
       const uint16_t crc = GetCRC16(reinterpret_cast<const uint8_t*>(s.data() + text), int32_t(colon - text));
       for (int k = 0; k < 4; ++k) s[colon + 1 + size_t(k)] = CharToHex((crc >> (12 - 4 * k)) & 15);
       return text;
     },
     1, "zlib stream is corrupt at byte", false},
    {"ZplLabelWithoutEnd", Source::Zpl,
     [](std::string& s) {
       s.erase(find(s, "^XZ"), 3);
       return find(s, "^XA", find(s, "^XA") + 1);
     },
     1, "label has no ^XZ before the next ^XA", true},
    {"RawBitmapOneByteShort", Source::TsplRaw,
     [](std::string& s) {
       const size_t data = bitmap_data(s);
       s.erase(data, 1);
       return data;
     },
     1, "BITMAP data are 191 bytes, not 8 x 24 = 192", false},
    {"RawBitmapOneByteLong", Source::TsplRaw,
     [](std::string& s) {
       const size_t data = bitmap_data(s);
       s.insert(data, 1, '\xFF');
       return data;
     },
     1, "BITMAP data are 193 bytes, not 8 x 24 = 192", false},
    {"ZlibLengthOneByteShort", Source::TsplZlib,
     [](std::string& s) {
       const size_t length = restate_length(s, -1);
       return bitmap_data(s) + length - 1;
     },
     1, "ends inside the zlib stream", false},
    {"ZlibLengthOneByteLong", Source::TsplZlib,
     [](std::string& s) {
       const size_t length = restate_length(s, +1);
       return bitmap_data(s) + length;
     },
     1, "runs 1 byte past the end of the zlib stream", false},
    {"CorruptZlibChecksum", Source::TsplZlib,
     [](std::string& s) {
       size_t digits = 0;
       const size_t data = bitmap_data(s);
       s[data + stated_length(s, digits) - 1] ^= 0x5A;  // last byte of the Adler-32
       return data;
     },
     1, "zlib stream is corrupt at byte", false},
    {"TsplLabelWithoutEnd", Source::TsplRaw,
     [](std::string& s) {
       s.erase(find(s, "PRINT 1,1\r\n"), 11);
       return find(s, "SIZE", 1);
     },
     1, "label has no PRINT before the next SIZE", true},
};

// Shows a damage by its name in test output.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedStream : public testing::TestWithParam<Damage> {};

TEST_P(DamagedStream, IsCaughtWithItsOwnMessage) {
  const Damage& damage = GetParam();
  std::string stream = filter_output(damage.source);
  ASSERT_TRUE(preview_test::read_stream(stream).problems.empty()) << "the undamaged output is well-formed";
  const size_t offset = damage.apply(stream);
  const preview::StreamReport report = preview_test::read_stream(stream);

  bool found = false;
  std::string seen;
  for (const preview::Problem& problem : report.problems) {
    seen += "\n  label " + std::to_string(problem.label) + ", byte " + std::to_string(problem.offset) + ": " +
            problem.message;
    found = found || (problem.label == damage.label && problem.offset == offset &&
                      problem.message.find(damage.message) != std::string::npos);
  }
  EXPECT_TRUE(found) << "expected label " << damage.label << ", byte " << offset << ": " << damage.message
                     << "\ngot:" << seen;
  ASSERT_GE(report.labels.size(), size_t(damage.label));
  EXPECT_FALSE(report.labels[size_t(damage.label) - 1].wellFormed);
  EXPECT_EQ(report.labels[size_t(damage.label) - 1].decoded, damage.graphicShown);
}

INSTANTIATE_TEST_SUITE_P(FilterOutput, DamagedStream, testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Valid ZPL as others send it: no fault, and the graphic's bytes as the
// ZPL definition gives them (hex "JF" is four F digits, "," ends a row in 0s).
struct ValidZpl {
  const char* name;
  std::string stream;
  std::vector<uint8_t> bitmap;
};

TEST(ValidZpl, ReadsWithoutFaults) {
  const ValidZpl cases[] = {
      {"LF alone, no ^PW or ^LL", "^XA\n^FO0,0^GFA,1,1,1,:Z64:eJxjAAAAAQAB:1E74^FS\n^XZ\n", {0x00}},
      {"hex across lines", "^XA^FO0,0^GFA,4,4,2,\nFFFF\n0000\n^FS^XZ\r\n", {0xFF, 0xFF, 0x00, 0x00}},
      {"hex run-length letters", "^XA^FO0,0^GFA,4,4,2,JF\n,\n^FS^XZ\n", {0xFF, 0xFF, 0x00, 0x00}},
      {"two graphics, a repeated ^XA", "^XA^LL8^XA^GFA,1,1,1,80^FS^FO9,9^GFA,1,1,1,01^FS^XZ\n", {0x80}},
      {"binary data holding a caret", "^XA^GFB,2,2,1,^~^FS^XZ\n", {'^', '~'}},
      {"commands the interpreter knows or reports", "^XA^CVY^CI28^FX note ^FS^GFA,1,1,1,00^FS^DNX^XZ", {0x00}},
  };
  for (const ValidZpl& c : cases) {
    const preview::StreamReport report = preview_test::read_stream(c.stream);
    EXPECT_TRUE(report.problems.empty()) << c.name << ": " << (report.problems.empty() ? "" : report.problems[0].message);
    ASSERT_FALSE(report.labels.empty()) << c.name;
    const preview::Label& label = report.labels.back();
    EXPECT_TRUE(label.wellFormed) << c.name;
    EXPECT_EQ(label.bitmap, c.bitmap) << c.name;
  }
}

// The label of a one-byte white bitmap, as the ZPL printer takes it.
TEST(KnownLabel, SmallestZplLabelIsReadWhole) {
  const std::string stream =
      "^MN^XA^LH0,0^MMT^PW480^LS0^POI^LL320\r\n^PR4\r\n~SD7\r\n^FO0,0,0\r\n"
      "^GFA,1,1,1,:Z64:eJxjAAAAAQAB:1E74\r\n^PQ1^XZ\r\n";
  const preview::StreamReport report = preview_test::read_stream(stream);
  EXPECT_TRUE(report.problems.empty());
  ASSERT_EQ(report.labels.size(), 1u);
  const preview::Label& label = report.labels[0];
  EXPECT_EQ(label.length, stream.size());
  EXPECT_EQ(label.speed, 4);
  EXPECT_EQ(label.darkness, 7);
  EXPECT_EQ(label.bytesSent, 12u);
  EXPECT_EQ(label.bitmap, std::vector<uint8_t>{0x00});
}

// Streams that hold no label at all are malformed.
TEST(KnownLabel, StreamWithoutLabelIsMalformed) {
  for (const std::string stream : {"", "\r\n", "hello\r\n", "^MN\r\n", "SPEED 4\r\n"}) {
    const preview::StreamReport report = preview_test::read_stream(stream);
    EXPECT_FALSE(report.problems.empty()) << stream;
  }
}

// The checker's CRC: the published check value and the one-byte example.
TEST(Codecs, Crc16XmodemCheckValues) {
  const std::string check = "123456789", example = "eJxjAAAAAQAB";
  EXPECT_EQ(preview::crc16_xmodem(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x31C3);
  EXPECT_EQ(preview::crc16_xmodem(reinterpret_cast<const uint8_t*>(example.data()), example.size()), 0x1E74);
  EXPECT_EQ(preview::crc16_xmodem(nullptr, 0), 0);
}

// The checker's Base64: padding and every kind of malformed text.
TEST(Codecs, Base64DecodingIsStrict) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;  // when well-formed
    size_t errorAt;              // otherwise
  };
  const Case cases[] = {
      {"TWFu", {'M', 'a', 'n'}, 0}, {"TWE=", {'M', 'a'}, 0}, {"TQ==", {'M'}, 0},
      {"TWE", {}, 3},   // not a multiple of 4
      {"TW=u", {}, 2},  // "=" inside
      {"TW u", {}, 2},  // not an alphabet character
      {"TWF=", {}, 2},  // padding bits set
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    const preview::Base64Result result = preview::decode_base64(c.text);
    EXPECT_EQ(result.ok, !c.bytes.empty()) << c.text;
    EXPECT_EQ(result.ok ? result.bytes.size() : result.errorAt, result.ok ? c.bytes.size() : c.errorAt) << c.text;
    EXPECT_EQ(result.bytes, result.ok ? c.bytes : std::vector<uint8_t>{}) << c.text;
  }
}

}  // namespace
