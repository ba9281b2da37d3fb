// The interpreter's pictures against what the ZPL definition says they are:
// shapes and graphics at exact dots, text by its placement and turns.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "label_test_support.h"

namespace {

using label_test::Rect;

// The stream's only picture (fails the test when there is not exactly one).
label::Bitmap only_picture(const std::string& zpl, double dpmm = 8.0) {
  // Every message of the interpreter counts as a failure here, so a test that expects one calls
  // label_test::render itself. The checks are EXPECT, not ASSERT, because a fatal gtest assertion
  // can only stand in a function returning void; with no picture the caller gets an empty bitmap
  // and goes on to its own comparison.
  const label::RenderResult result = label_test::render(zpl, dpmm);
  EXPECT_EQ(result.pictures.size(), 1u) << zpl;
  for (const label::Message& m : result.messages) ADD_FAILURE() << zpl << ": byte " << m.offset << ": " << m.text;
  return result.pictures.empty() ? label::Bitmap{} : result.pictures[0].bitmap;
}

// Base64 of bytes, the standard alphabet.
std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // value is never cleared: its old high bits shift out of the unsigned, and the & 63 picks only
  // the six bits wanted. bits counts those not yet written, 0 to 5 between bytes.
  unsigned value = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    value = (value << 8) | c;
    bits += 8;
    while (bits >= 6) out.push_back(alphabet[(value >> (bits -= 6)) & 63]);
  }
  // Left-over bits are moved to the top of a last group of six, zeros below. The single byte F0
  // gives 111100, '8', then the remaining 00 as 000000, 'A', and the padding makes it "8A==".
  // Empty input gives an empty string.
  if (bits > 0) out.push_back(alphabet[(value << (6 - bits)) & 63]);
  while (out.size() % 4 != 0) out.push_back('=');
  return out;
}

// CRC-16/XMODEM (polynomial 0x1021, start 0) as four hex digits.
std::string crc_hex(const std::string& text) {
  unsigned crc = 0;
  for (unsigned char c : text) {
    // The byte enters at the top of the 16-bit register, and the mask at each shift keeps the
    // register at 16 bits. Reading the text as unsigned char keeps bytes above 0x7F from being
    // sign-extended into the higher bits.
    crc ^= unsigned(c) << 8;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  // Four digits and the terminating zero; the 16-bit crc can never need a fifth digit.
  char out[5];
  std::snprintf(out, sizeof out, "%04X", crc);
  return out;
}

// ":Z64:" data of the bytes: deflated, Base64, CRC.
std::string z64(const std::string& bytes) {
  // size has two roles: compress takes it as the room in the buffer, here zlib's worst case, and
  // leaves the real length in it. Without the resize below, the unused tail would be encoded too.
  uLongf size = compressBound(uLong(bytes.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()));
  packed.resize(size);
  // The CRC is taken over the Base64 characters, not over the raw or the deflated bytes; b64 does
  // the same.
  const std::string text = base64(packed);
  return ":Z64:" + text + ":" + crc_hex(text);
}

// ":B64:" data of the bytes.
std::string b64(const std::string& bytes) {
  const std::string text = base64(bytes);
  return ":B64:" + text + ":" + crc_hex(text);
}

struct DotCase {
  const char* name;
  // A std::string, not a char pointer like name, because some cases are joined at start-up from
  // raw or encoded graphic bytes.
  std::string zpl;
  int width, height;
  // Painted in order, so later rectangles act on earlier ones. In FieldReverseOverBox the one
  // marked true spans x 10 to 49 over black that ends at x 39: white is expected up to 39 and
  // black from 40 on.
  std::vector<Rect> rects;
};

// Shows a case by its name in test output.
void PrintTo(const DotCase& c, std::ostream* out) { *out << c.name; }

// Graphic rows F00F, 0FF0 (two bytes a row): the dots they stand for at x, y.
std::vector<Rect> rows_f00f_0ff0(int x, int y) {
  // F00F is 1111000000001111, so dots 0-3 and 12-15; 0FF0 in the next row is dots 4-11. The
  // leftmost dot is the highest bit.
  return {{x, y, 4, 1}, {x + 12, y, 4, 1}, {x + 4, y + 1, 8, 1}};
}

// Must stay above kDotCases: both are built at run time, in the order they stand in this file, and
// the table's binary, Z64 and B64 cases read these bytes.
const std::string kBytesF00F0FF0 = std::string("\xF0\x0F\x0F\xF0", 4);

const DotCase kDotCases[] = {
    {"BoxOutline", "^XA^PW60^LL30^FO10,5^GB20,10,2^FS^XZ", 60, 30,
     {{10, 5, 20, 2}, {10, 13, 20, 2}, {10, 7, 2, 6}, {28, 7, 2, 6}}},
    {"BoxFilledByThickness", "^XA^PW60^LL30^FO10,5^GB20,10,10^FS^XZ", 60, 30, {{10, 5, 20, 10}}},
    {"LineOfZeroHeightIsThickness", "^XA^PW60^LL30^FO0,3^GB50,0,3^FS^XZ", 60, 30, {{0, 3, 50, 3}}},
    {"WhiteBoxOverBlack", "^XA^PW60^LL30^FO0,0^GB40,20,20^FS^FO10,5^GB20,10,10,W^FS^XZ", 60, 30,
     {{0, 0, 40, 20}, {10, 5, 20, 10, true}}},
    {"FieldReverseOverBox", "^XA^PW60^LL30^FO0,0^GB40,20,20^FS^FO10,5^FR^GB40,10,10^FS^XZ", 60, 30,
     {{0, 0, 40, 20}, {10, 5, 40, 10, true}}},
    {"LabelReverse", "^XA^PW60^LL30^LRY^FO0,0^GB20,20,20^FS^FO10,10^GB20,20,20^FS^XZ", 60, 30,
     {{0, 0, 20, 20}, {10, 10, 20, 20, true}}},
    {"LabelHome", "^XA^PW60^LL30^LH30,10^FO5,5^GB10,10,10^FS^XZ", 60, 30, {{35, 15, 10, 10}}},
    {"LabelShiftMovesLeft", "^XA^PW60^LL30^LS10^FO20,0^GB5,5,5^FS^XZ", 60, 30, {{10, 0, 5, 5}}},
    {"LabelTopMovesDown", "^XA^PW60^LL30^LT5^FO0,0^GB5,5,5^FS^XZ", 60, 30, {{0, 5, 5, 5}}},
    {"PrintOrientationInverted", "^XA^PW100^LL50^POI^FO0,0^GB10,5,5^FS^XZ", 100, 50, {{90, 45, 10, 5}}},
    {"MirrorImage", "^XA^PW100^LL50^PMY^FO0,0^GB10,5,5^FS^XZ", 100, 50, {{90, 0, 10, 5}}},
    {"UnitsMillimetres", "^XA^PW100^LL50^MUm^FO1,1^GB2,2,2^FS^XZ", 100, 50, {{8, 8, 16, 16}}},
    {"UnitsInches", "^XA^PW300^LL50^MUi^FO0.5,0^GB0.1,0.1,0.1^FS^XZ", 300, 50, {{102, 0, 20, 20}}},
    {"DiagonalFalling", "^XA^PW20^LL10^FO0,0^GD4,4,1,B,L^FS^XZ", 20, 10,
     {{0, 0, 1, 1}, {1, 1, 1, 1}, {2, 2, 1, 1}, {3, 3, 1, 1}}},
    {"DiagonalRising", "^XA^PW20^LL10^FO0,0^GD4,4,1,B,R^FS^XZ", 20, 10,
     {{3, 0, 1, 1}, {2, 1, 1, 1}, {1, 2, 1, 1}, {0, 3, 1, 1}}},
    {"GraphicHex", "^XA^PW40^LL10^FO8,2^GFA,4,4,2,F00F0FF0^FS^XZ", 40, 10, rows_f00f_0ff0(8, 2)},
    {"GraphicHexRunLengths", "^XA^PW40^LL10^FO8,2^GFA,4,4,2,FH0F0HF0^FS^XZ", 40, 10, rows_f00f_0ff0(8, 2)},
    {"GraphicHexRestOfRow", "^XA^PW40^LL10^FO0,0^GFA,6,6,2,F,!:^FS^XZ", 40, 10,
     {{0, 0, 4, 1}, {0, 1, 16, 1}, {0, 2, 16, 1}}},
    {"GraphicHexLowerCaseRepeat", "^XA^PW200^LL10^FO0,0^GFA,20,20,20,gF^FS^XZ", 200, 10, {{0, 0, 80, 1}}},
    {"GraphicBinary", "^XA^PW40^LL10^FO8,2^GFB,4,4,2," + kBytesF00F0FF0 + "^FS^XZ", 40, 10, rows_f00f_0ff0(8, 2)},
    {"GraphicZ64", "^XA^PW40^LL10^FO8,2^GFA,4,4,2," + z64(kBytesF00F0FF0) + "^FS^XZ", 40, 10, rows_f00f_0ff0(8, 2)},
    {"GraphicB64", "^XA^PW40^LL10^FO8,2^GFA,4,4,2," + b64(kBytesF00F0FF0) + "^FS^XZ", 40, 10, rows_f00f_0ff0(8, 2)},
    {"DownloadedGraphicMagnified", "~DGR:T.GRF,2,1,F080^XA^PW40^LL20^FO1,1^XGR:T.GRF,2,3^FS^XZ", 40, 20,
     {{1, 1, 8, 3}, {1, 4, 2, 3}}},
    {"ImageMove", "~DGR:T.GRF,2,1,F080^XA^PW40^LL20^FO1,1^IMR:T.GRF^FS^XZ", 40, 20, {{1, 1, 4, 1}, {1, 2, 1, 1}}},
    {"StoredFormatRecalled", "^XA^DFR:F.ZPL^FS^FO5,5^GB10,10,10^FS^XZ^XA^PW40^LL20^XFR:F.ZPL^FS^FO20,0^GB5,5,5^FS^XZ", 40,
     20, {{20, 0, 5, 5}, {5, 5, 10, 10}}},
    {"CaretChanged", "^XA^PW40^LL20^CC+^FO0,0+GB5,5,5+FS+XZ", 40, 20, {{0, 0, 5, 5}}},
    {"StrayCaretBeforeCommand", "^XA^PW40^LL20^FO30,0^GB1,1,1^FS^^FO2,3^GB5,5,5^FS^XZ", 40, 20, {{30, 0, 1, 1}, {2, 3, 5, 5}}},
    {"DelimiterChanged", "^XA^PW40^LL20^CD;^FO2;3^GB5;5;5^FS^XZ", 40, 20, {{2, 3, 5, 5}}},
};

class Dots : public testing::TestWithParam<DotCase> {};

TEST_P(Dots, PictureIsTheDefinitionsDots) {
  const DotCase& c = GetParam();
  // Besides the dots, this demands that the case draws exactly one picture and raises no message,
  // so a command that is merely tolerated with a complaint fails too.
  const label::Bitmap got = only_picture(c.zpl);
  const label::Bitmap want = label_test::picture_of(c.width, c.height, c.rects);
  EXPECT_TRUE(label_test::same_dots(got, want)) << "got\n" << label_test::show(got) << "want\n" << label_test::show(want);
}

// gtest builds the test names from these, so each name in the table must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, Dots, testing::ValuesIn(kDotCases), [](const auto& info) { return std::string(info.param.name); });

// Binary graphic data cut short (its bytes above 0x7F lost on the way): said, and the commands after its ^FS still drawn.
TEST(Graphic, BinaryCutShortKeepsTheCommandsAfterIt) {
  // The field declares 8 bytes but holds 4. A reader that trusted the count would swallow the ^FS
  // and the start of the next field; the box at x 30 shows that it did not. The two rows that did
  // arrive are still expected, and exactly one message, which is why only_picture cannot be used.
  const label::RenderResult result =
      label_test::render("^XA^PW40^LL10^FO8,2^GFB,8,8,2," + kBytesF00F0FF0 + "^FS^FO30,0^GB2,2,2^FS^XZ", 8.0);
  ASSERT_EQ(result.pictures.size(), 1u);
  EXPECT_EQ(result.messages.size(), 1u);
  const label::Bitmap want = label_test::picture_of(40, 10, {{8, 2, 4, 1}, {20, 2, 4, 1}, {12, 3, 8, 1}, {30, 0, 2, 2}});
  EXPECT_TRUE(label_test::same_dots(result.pictures[0].bitmap, want)) << label_test::show(result.pictures[0].bitmap);
}

// Text boxes: where the ink of a field lands.
label::Bitmap text_picture(const std::string& body) { return only_picture("^XA^PW400^LL400" + body + "^XZ"); }

TEST(Text, FieldTypesetPutsTheBaselineAtItsOrigin) {
  const label_test::Box box = label_test::ink_box(text_picture("^FT50,100^A0N,40^FDHEH^FS"));
  // y + height is the first row below the ink, so the lowest inked row is 99. H and E have flat
  // feet; a round letter could dip below the baseline.
  EXPECT_EQ(box.y + box.height, 100);  // capitals stand on the baseline
  EXPECT_GE(box.x, 50);
  EXPECT_LE(box.x, 54);
}

TEST(Text, FieldOriginPutsTheBoxTopAtItsOrigin) {
  const label_test::Box box = label_test::ink_box(text_picture("^FO50,100^A0N,40^FDHEH^FS"));
  EXPECT_GE(box.y, 100);
  EXPECT_LE(box.y, 100 + 40 / 4);  // capitals start near the box top
  EXPECT_LE(box.y + box.height, 100 + 40);
}

// An ^FT without coordinates has to go on from where the previous text's advance ended, not from
// the edge of its ink; otherwise the gap before the last H would differ from the one in HEH.
TEST(Text, FieldTypesetWithoutPositionFollowsTheLastField) {
  const label::Bitmap joined = text_picture("^FT50,100^A0N,40^FDHE^FS^FT^A0N,40^FDH^FS");
  const label::Bitmap whole = text_picture("^FT50,100^A0N,40^FDHEH^FS");
  EXPECT_TRUE(label_test::same_dots(joined, whole));
}

struct TurnCase {
  const char* name;
  const char* letter;
  int quarters;  // clockwise from N
};
void PrintTo(const TurnCase& c, std::ostream* out) { *out << c.name; }
class Turns : public testing::TestWithParam<TurnCase> {};

// ^FW turns the field: the ink is the upright field's ink turned, its box's corner at the origin.
TEST_P(Turns, FieldDefaultTurnsTheText) {
  const TurnCase& c = GetParam();
  // The font command leaves out its orientation letter on purpose: ^A0N would name one and ^FW's
  // default would not be used.
  const label::Bitmap upright = text_picture("^FO100,100^A0,40^FDQuill^FS");
  const label::Bitmap turned = text_picture(std::string("^FW") + c.letter + "^FO100,100^A0,40^FDQuill^FS");
  const label_test::Box a = label_test::ink_box(upright), b = label_test::ink_box(turned);
  // Both inks are cropped first, so this compares shape alone; the four checks below then hold the
  // place, with the ink's corner at most one font height, 40 dots, from the origin.
  EXPECT_TRUE(label_test::same_dots(label_test::turn(label_test::crop(upright, a), c.quarters), label_test::crop(turned, b)));
  EXPECT_GE(b.x, 100);
  EXPECT_GE(b.y, 100);
  EXPECT_LE(b.x, 100 + 40);
  EXPECT_LE(b.y, 100 + 40);
}

INSTANTIATE_TEST_SUITE_P(Rotations, Turns,
                         testing::Values(TurnCase{"R", "R", 1}, TurnCase{"I", "I", 2}, TurnCase{"B", "B", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// -1 marks a side that is not checked. The test looks at the left first, then the right, and takes
// a case with both at -1 as centred.
struct BlockCase {
  const char* justification;
  int expect_left, expect_right;  // where the ink may start and end, ±3
};
class Blocks : public testing::TestWithParam<BlockCase> {};

// ^FB: one short line placed left, centred or right in a 300-dot block at x 50.
TEST_P(Blocks, FieldBlockJustifiesTheLine) {
  const BlockCase& c = GetParam();
  const label::Bitmap picture = text_picture(std::string("^FO50,50^A0N,30^FB300,1,0,") + c.justification + "^FDIIII^FS");
  // The same line at x 0 without a block measures the blank space before the first I, which is
  // part of the text's width but not of its ink.
  const label::Bitmap alone = text_picture("^FO0,0^A0N,30^FDIIII^FS");
  const label_test::Box box = label_test::ink_box(picture), line = label_test::ink_box(alone);
  if (c.expect_left >= 0) {
    EXPECT_NEAR(box.x, c.expect_left + line.x, 3);
  } else if (c.expect_right >= 0) {
    EXPECT_NEAR(box.x + box.width, c.expect_right - line.x, 4);
  } else {
    EXPECT_NEAR(box.x + box.width / 2, 50 + 150, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Justification, Blocks,
                         testing::Values(BlockCase{"L", 50, -1}, BlockCase{"C", -1, -1}, BlockCase{"R", -1, 350}));

TEST(Text, FieldBlockBreaksLinesAtWidthAndAtBreaks) {
  const label_test::Box one = label_test::ink_box(text_picture("^FO10,10^A0N,30^FB380,5,0^FDHH HH^FS"));
  // 60 dots hold one HH but not both, so the line breaks at the space. The next case has room for
  // both and breaks only at ZPL's \& (the backslash is doubled for C++).
  const label_test::Box wrapped = label_test::ink_box(text_picture("^FO10,10^A0N,30^FB60,5,0^FDHH HH^FS"));
  const label_test::Box broken = label_test::ink_box(text_picture("^FO10,10^A0N,30^FB380,5,0^FDHH\\&HH^FS"));
  const label_test::Box cut = label_test::ink_box(text_picture("^FO10,10^A0N,30^FB60,1,0^FDHH HH^FS"));
  EXPECT_EQ(wrapped.height, one.height + 30);  // the second line one line height lower
  EXPECT_EQ(broken.height, one.height + 30);
  EXPECT_EQ(cut.height, one.height);  // lines beyond the block's count are not drawn
}

TEST(Text, JustifiedLinesFillTheBlockButTheLast) {
  // Long enough to wrap, which the test needs: the last line is not stretched, so a text of one
  // line would show no justification.
  const label::Bitmap picture = text_picture("^FO50,10^A0N,30^FB300,3,0,J^FDII II II II II II II II II II II II II II II II II II II II^FS");
  // Only the rows of the first line, 10 to 39: the field's top and one line height of 30.
  const label::Bitmap first = label_test::crop(picture, {0, 10, 400, 30});
  const label_test::Box line = label_test::ink_box(first);
  const label_test::Box lone = label_test::ink_box(text_picture("^FO50,10^A0N,30^FDI^FS"));
  EXPECT_NEAR(line.x, lone.x, 1);
  EXPECT_NEAR(line.x + line.width, 50 + 300 - (lone.x - 50), 3);  // the last I's right side at the block's end
  const label_test::Box all = label_test::ink_box(picture);
  // The ink of all lines together is no wider than the first line's, so no later line sticks out
  // on either side.
  EXPECT_EQ(all.width, line.width);
}

TEST(Text, HexEscapesAreBytes) {
  EXPECT_TRUE(label_test::same_dots(text_picture("^FO10,10^A0N,30^FH^FD_41_42^FS"), text_picture("^FO10,10^A0N,30^FDAB^FS")));
  // Exactly two digits belong to an escape: #41B is the byte 41 and then the letter B, although B
  // is a hex digit too.
  EXPECT_TRUE(label_test::same_dots(text_picture("^FO10,10^A0N,30^FH#^FD#41B^FS"), text_picture("^FO10,10^A0N,30^FDAB^FS")));
}

TEST(Text, CodePagesReachTheSameCharacter) {
  // C3 84 is UTF-8 for U+00C4, capital A with diaeresis; the lines below reach it as C4, 8E and
  // the bracket. The caret after each escape also ends it for C++, which would read a following
  // hex digit as part of the same escape.
  const label::Bitmap utf8 = text_picture("^CI28^FO10,10^A0N,30^FD\xC3\x84^FS");
  EXPECT_TRUE(label_test::same_dots(text_picture("^CI27^FO10,10^A0N,30^FD\xC4^FS"), utf8));  // Windows-1252
  EXPECT_TRUE(label_test::same_dots(text_picture("^CI13^FO10,10^A0N,30^FD\x8E^FS"), utf8));  // code page 850
  EXPECT_TRUE(label_test::same_dots(text_picture("^CI6^FO10,10^A0N,30^FD[^FS"), utf8));      // German variant
}

TEST(Text, GraphicSymbolsAreTheirCharacters) {
  // In the symbol font A is the registered sign and C the trade mark sign, here U+00AE and U+2122
  // in UTF-8.
  EXPECT_TRUE(label_test::same_dots(text_picture("^FO10,10^GSN,40,40^FDAC^FS"),
                                    text_picture("^CI28^FO10,10^A0N,40,40^FD\xC2\xAE\xE2\x84\xA2^FS")));
}

TEST(Text, BitmapFontsMagnifyByWholeCells) {
  // Font D's cell is 18 x 10 at 8 dots/mm: 40 dots high rounds to two cells, as 36 does.
  EXPECT_TRUE(label_test::same_dots(text_picture("^FO10,10^ADN,40,20^FDAB^FS"), text_picture("^FO10,10^ADN,36,20^FDAB^FS")));
  const label_test::Box box = label_test::ink_box(text_picture("^FO10,10^ADN,36,20^FDHH^FS"));
  EXPECT_LE(box.width, 2 * 24);  // two cells of 20 (+ gap) across
  EXPECT_GE(box.width, 20);
}

// The first format is only stored and must give no picture, since only_picture allows just one.
// The data given for field number 1 after the recall replaces the stored "default".
TEST(Stored, RecalledFormatTakesTheFieldNumbersData) {
  const label::Bitmap recalled = only_picture(
      "^XA^DFR:ADDR.ZPL^FS^FO20,20^A0N,30^FN1^FDdefault^FS^XZ^XA^PW400^LL400^XFR:ADDR.ZPL^FS^FN1^FDQuillon^FS^XZ");
  EXPECT_TRUE(label_test::same_dots(recalled, text_picture("^FO20,20^A0N,30^FDQuillon^FS")));
}

TEST(Serial, EachCopyItsOwnNumber) {
  // A serial field makes the copies differ, so ^PQ3 gives three pictures, not one with a quantity
  // of 3. The step is 2 and the leading zeros stay: 007, 009, 011.
  const label::RenderResult result = label_test::render("^XA^PW400^LL100^PQ3^FO10,10^A0N,30^SN007,2,Y^FS^XZ");
  ASSERT_EQ(result.pictures.size(), 3u);
  const char* numbers[] = {"007", "009", "011"};
  for (int copy = 0; copy < 3; ++copy) {
    const label::RenderResult one = label_test::render(std::string("^XA^PW400^LL100^FO10,10^A0N,30^FD") + numbers[copy] + "^FS^XZ");
    EXPECT_TRUE(label_test::same_dots(result.pictures[std::size_t(copy)].bitmap, one.pictures.at(0).bitmap)) << numbers[copy];
    // Each picture carries the whole ^PQ count, so adding up the quantities here would give 9, not
    // 3.
    EXPECT_EQ(result.pictures[std::size_t(copy)].quantity, 3);
  }
}

TEST(Stream, LabelsAndSettingsAreKept) {
  // ~SD stands before the first ^XA and yet belongs to that label's settings, ahead of ^PR and
  // ^MN; ^PW, ^LL and ^PQ are not listed among them. The first label draws nothing but still
  // yields a picture, and the loose words outside the labels raise no message.
  const label::RenderResult result =
      label_test::render("junk ~SD25^XA^PR4^MNY^PW40^LL20^PQ5^XZ between ^XA^PW40^LL20^FO0,0^GB1,1,1^FS^XZ");
  ASSERT_EQ(result.pictures.size(), 2u);
  EXPECT_EQ(result.pictures[0].quantity, 5);
  ASSERT_EQ(result.pictures[0].settings.size(), 3u);
  EXPECT_EQ(result.pictures[0].settings[0].command, "~SD");
  EXPECT_EQ(result.pictures[0].settings[0].params, "25");
  EXPECT_EQ(result.pictures[0].settings[1].command, "^PR");
  EXPECT_TRUE(label::dot_at(result.pictures[1].bitmap, 0, 0));
  EXPECT_TRUE(result.messages.empty());
}

TEST(Stream, UnknownCommandIsNamedAndTheRestDrawn) {
  const std::string zpl = "^XA^PW40^LL20^QQ12^FO0,0^GB5,5,5^FS^XZ";
  const label::RenderResult result = label_test::render(zpl);
  ASSERT_EQ(result.messages.size(), 1u);
  // The offset is that of the command's caret in the whole stream, and labels are counted from 1.
  EXPECT_EQ(result.messages[0].offset, zpl.find("^QQ"));
  EXPECT_EQ(result.messages[0].label, 1);
  EXPECT_NE(result.messages[0].text.find("^QQ"), std::string::npos);
  // The last dot of the 5 x 5 box, so the whole field after the unknown command was reached.
  EXPECT_TRUE(label::dot_at(result.pictures.at(0).bitmap, 4, 4));
}

// A picture wider than ^PW holds the label in its middle, clipped at ^PW, turned after.
TEST(Stream, NarrowerPrintWidthLiesInThePicturesMiddle) {
  struct Case {
    const char* zpl;
    std::vector<Rect> rects;
  };
  // The odd width of 31 makes the order visible. In the second case the box is placed at x 5 and
  // turned to 31 - 5 - 3 = 23; turning within the 20 dots first and placing after would give 17 +
  // 5 = 22. In the third the box starts at 17 + 5 = 22 and is cut at 5 + 20 = 25, leaving 3 of its
  // 9 dots.
  const Case cases[] = {
      {"^XA^PW20^LL10^FO0,0^GB30,2,2^FS^XZ", {{5, 0, 20, 2}}},               // (31 - 20) / 2 = 5
      {"^XA^PW20^LL10^POI^FO0,0^GB3,2,2^FS^XZ", {{31 - 5 - 3, 8, 3, 2}}},   // placed, then turned
      {"^XA^PW20^LL10^FO17,9^GB9,1,1^FS^XZ", {{22, 9, 3, 1}}},
  };
  for (const Case& c : cases) {
    const label::RenderResult result = label_test::render(c.zpl, 8.0, 31, 10);
    ASSERT_EQ(result.pictures.size(), 1u);
    const label::Bitmap want = label_test::picture_of(31, 10, c.rects);
    EXPECT_TRUE(label_test::same_dots(result.pictures[0].bitmap, want))
        << c.zpl << "\ngot\n" << label_test::show(result.pictures[0].bitmap) << "want\n" << label_test::show(want);
  }
}

TEST(Stream, ResolutionScalesTheDefaultSize) {
  for (const double dpmm : {6.0, 8.0, 12.0, 24.0}) {
    const label::RenderResult result = label_test::render("^XA^FO0,0^GB5,5,5^FS^XZ", dpmm);
    ASSERT_EQ(result.pictures.size(), 1u);
    // With no ^PW or ^LL the size comes from the resolution, rounded to the nearest dot: at 8
    // dots/mm 812.8 becomes 813 and 1219.2 becomes 1219; at 6 the width 609.6 becomes 610.
    EXPECT_EQ(result.pictures[0].bitmap.width, int(4 * 25.4 * dpmm + 0.5));  // 4 x 6 in
    EXPECT_EQ(result.pictures[0].bitmap.height, int(6 * 25.4 * dpmm + 0.5));
  }
}

// Glyphs outlast a rendering on each thread: a label draws the same dots
// after a stream of many sizes has pushed its glyphs out of the cache, and
// on several threads at once.
TEST(Fonts, TextIsTheSameAfterTheCacheTurnsOverAndOnOtherThreads) {
  const std::string text_label =
      "^XA^PW400^LL200^FO10,10^A0N,30,30^FDShip to: 10-008^FS^FO10,60^ADN,36,20^FDAbc 123^FS"
      "^FO10,120^AHN,21,13^FDUPPER lower^FS^XZ";
  // Drawn before the many sizes, as the reference for everything below. The label mixes fonts 0, D
  // and H, so the comparison covers more than one font.
  const label::Bitmap first = only_picture(text_label);
  std::string many_sizes = "^XA^PW800^LL100";
  // 390 sizes of 13 different letters, about 5000 glyphs. The picture itself is thrown away; only
  // what the rendering does to the cached glyphs matters.
  for (int size = 10; size < 400; ++size)
    many_sizes += "^FO0,0^A0N," + std::to_string(size) + "," + std::to_string(size) + "^FDAbcdefghijklm^FS";
  label_test::render(many_sizes + "^XZ");
  EXPECT_TRUE(label_test::same_dots(only_picture(text_label), first));
  // Sized before any thread starts and not changed in size after: each thread keeps a reference to
  // its own element, which a reallocation would leave dangling.
  std::vector<label::Bitmap> drawn(4);
  std::vector<std::thread> threads;
  for (label::Bitmap& picture : drawn)
    threads.emplace_back([&picture, &text_label] { picture = label_test::render(text_label).pictures.at(0).bitmap; });
  // All threads must be joined before the pictures are read, and before drawn and text_label,
  // which they use by reference, go away. The comparisons then run on the test's own thread.
  for (std::thread& thread : threads) thread.join();
  for (const label::Bitmap& picture : drawn) EXPECT_TRUE(label_test::same_dots(picture, first));
}

}  // namespace
