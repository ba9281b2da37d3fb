// Barcode fields drawn into label bitmaps: each symbology read back by an
// independent reader (zbarimg, ZXingReader) from a PNG of the dots, module
// widths measured on the bitmap, rotations, origins, reverse ink, the
// interpretation line's box, and refusals of what no symbol can hold.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "label/barcode.h"
#include "process.h"

namespace {

using label::BarcodeField;
using label::BarcodeOutcome;
using label::BarcodeText;
using label::Bitmap;
using label::Rotation;

// A field as the interpreter would hand it over.
BarcodeField make_field(const std::string& command, std::vector<std::string> params, const std::string& data,
                        int module = 2, double ratio = 3.0, int height = 100) {
  BarcodeField field;
  field.command = command;
  field.params = std::move(params);
  field.data = data;
  field.module_width = module;
  field.wide_ratio = ratio;
  field.default_height = height;
  field.x = 60;
  field.y = 60;
  return field;
}

// One field drawn on a blank label, with the interpretation lines it asked for.
struct Drawn {
  Bitmap bitmap;
  BarcodeOutcome outcome;
  std::vector<BarcodeText> texts;
};

Drawn draw(const BarcodeField& field, int width = 1400, int height = 1400) {
  Drawn drawn;
  EXPECT_TRUE(label::make_bitmap(drawn.bitmap, width, height));
  drawn.outcome = label::draw_barcode(field, drawn.bitmap, [&](const BarcodeText& text) { drawn.texts.push_back(text); });
  return drawn;
}

// The inked dots' bounding box.
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;  // inclusive; -1 = nothing inked
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

Box ink_box(const Bitmap& bitmap) {
  Box box;
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      if (!label::dot_at(bitmap, x, y)) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (box.top < 0) box.top = y;
      if (x > box.right) box.right = x;
      box.bottom = y;
    }
  }
  return box;
}

// Widths of the alternating dark and light runs along one row, from the first dark dot to the last.
std::vector<int> runs_along_row(const Bitmap& bitmap, int y) {
  std::vector<int> runs;
  int x = 0;
  while (x < bitmap.width && !label::dot_at(bitmap, x, y)) ++x;
  int last = bitmap.width - 1;
  while (last >= 0 && !label::dot_at(bitmap, last, y)) --last;
  while (x <= last) {
    bool ink = label::dot_at(bitmap, x, y);
    int start = x;
    while (x <= last && label::dot_at(bitmap, x, y) == ink) ++x;
    runs.push_back(x - start);
  }
  return runs;
}


// Writes the inked part of the bitmap and a margin of white as an 8-bit grey
// PNG, one pixel a dot, ink black (ZXing's detectors look for a symbol that
// fills a good part of the picture).
void write_png(const Bitmap& bitmap, const std::string& path) {
  Box box = ink_box(bitmap);
  ASSERT_GE(box.left, 0) << "nothing drawn for " << path;
  const int margin = 40;
  const int left = box.left - margin, top = box.top - margin;
  const int width = box.width() + 2 * margin, height = box.height() + 2 * margin;
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    FAIL() << "libpng failed on " << path;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = label::dot_at(bitmap, left + x, top + y) ? 0 : 255;
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// Reads an 8-bit grey PNG (the reference pictures) into rows of grey levels.
std::vector<std::vector<unsigned char>> read_grey_png(const std::string& path) {
  std::vector<std::vector<unsigned char>> rows;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rows;
  image.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return rows;
  for (png_uint_32 y = 0; y < image.height; ++y) {
    rows.emplace_back(pixels.begin() + y * image.width, pixels.begin() + (y + 1) * image.width);
  }
  return rows;
}

// A scratch directory for the PNGs, removed afterwards.
class BarcodeReadBack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/quillon-barcodes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  static void TearDownTestSuite() {
    // QUILLON_KEEP_BARCODES=1 keeps the pictures for a look.
    if (getenv("QUILLON_KEEP_BARCODES") == nullptr) testing_support::run_process("/bin/rm", {"-rf", dir_});
  }
  static std::string png_path(const std::string& name) { return dir_ + "/" + name + ".png"; }
  static std::string dir_;
};
std::string BarcodeReadBack::dir_;

enum class Reader { Zbar, Zxing };

// What zbarimg reads: "SYMBOLOGY:data" lines.
std::string zbar_read(const std::string& path) {
  auto result = testing_support::run_process("/usr/bin/timeout",
                                             {"30", ZBARIMG, "-q", "--nodbus", "-Supca.enable", "-Supce.enable",
                                              "-Sean2.enable", "-Sean5.enable", path});
  return result.out + (result.out.empty() ? "[stderr] " + result.err : "");
}

// What ZXingReader reads: its "Text:" and "Format:" lines.
std::string zxing_read(const std::string& path, bool pure = false) {
  std::vector<std::string> args{"30", ZXING_READER};
  if (pure) args.push_back("-ispure");
  args.push_back(path);
  return testing_support::run_process("/usr/bin/timeout", args).out;
}

// One symbology drawn and read back.
struct ReadCase {
  const char* name;
  const char* command;
  std::vector<std::string> params;
  std::string data;
  int module;
  double ratio;
  Reader reader;
  std::string expected;  // a line (zbar) or fragment (ZXing) the reader must print
  std::string also = "";  // another fragment (ZXing): the symbology identifier, the bytes
};

// Expectations from each symbology's definition (check digits worked by
// hand or the standards' published examples), in the readers' own notation.
const std::vector<ReadCase> kReadCases = {
    {"code128_subset_b", "BC", {"N", "100", "N"}, "QUILLON-128", 3, 3.0, Reader::Zbar, "CODE-128:QUILLON-128"},
    {"code128_c_to_b", "BC", {"N", "100", "N"}, ">;382436>6CODE128", 2, 3.0, Reader::Zbar, "CODE-128:382436CODE128"},
    {"code128_subset_c_drops_odd_digit", "BC", {"N", "100", "N"}, ">;12345", 2, 3.0, Reader::Zbar, "CODE-128:1234"},
    {"code128_escaped_specials", "BC", {"N", "100", "N"}, "A>0B><C>=D", 2, 3.0, Reader::Zbar, "CODE-128:A>B^C~D"},
    // FNC4 (>6 in subset B): the next character's Latin-1 upper half, b -> 0xE2 (a circumflex).
    {"code128_fnc4", "BC", {"N", "100", "N"}, "AB>6b", 2, 3.0, Reader::Zxing, "Bytes:      41 42 E2\n"},
    // GS1-128 (]C1): FNC1 first, then between element strings (GS); subset C
    // drops "AB1" (not digit pairs) until >6 switches to subset B.
    {"code128_gs1_fnc1", "BC", {"N", "100", "N"}, ">;>8011234567890123110AB1>8>611AB1", 2, 3.0, Reader::Zxing,
     "Bytes:      30 31 31 32 33 34 35 36 37 38 39 30 31 32 33 31 31 30 1D 31 31 41 42 31\n", "Identifier: ]C1"},
    // Mode D: (AI) groups, the GTIN's check digit added, no GS after the fixed-length (01).
    {"code128_mode_d", "BC", {"N", "100", "N", "N", "N", "D"}, "(01)1234567890123(10)AB1", 2, 3.0, Reader::Zxing,
     "Text:       \"011234567890123110AB1\"", "Identifier: ]C1"},
    // Mode U: 19 digits (padded with zeros) and their mod 10 check digit:
    // 3*(0+3+5+7+9) + (0+4+6+8) = 90 -> 0.
    {"code128_mode_u", "BC", {"N", "100", "N", "N", "N", "U"}, "00345678900", 2, 3.0, Reader::Zxing,
     "Text:       \"00345678900000000000\"", "Identifier: ]C1"},
    // UCC check digit: 1234567 -> 0 (3*7+6+3*5+4+3*3+2+3*1 = 60).
    {"code128_ucc_check_digit", "BC", {"N", "100", "N", "N", "Y"}, "1234567", 2, 3.0, Reader::Zbar,
     "CODE-128:12345670"},
    // As carrier labels write them (the readings of their reference pictures):
    // Code 128's start code before Interleaved 2 of 5 digits, a UCC check
    // digit asked for on letters, PDF417's truncation flag where its rows go.
    {"glscz_i2of5_start_code", "B2", {"N", "", "N", "N"}, ">;903844384574", 4, 3.0, Reader::Zbar,
     "I2/5:903844384574"},
    {"pocztex_ucc_check_on_letters", "BC", {"N", "186.966", "N", "N", "Y", "N"}, "PX6719400000", 2, 3.0,
     Reader::Zbar, "CODE-128:PX6719400000"},
    {"pdf417_flag_in_rows", "B7", {"N", "6", "4", "10", "N"}, "QUILLON ROWS", 2, 3.0, Reader::Zxing,
     "Text:       \"QUILLON ROWS\""},
    {"code39", "B3", {"N", "N", "100"}, "QUILLON 39", 2, 2.5, Reader::Zbar, "CODE-39:QUILLON 39"},
    // Mod 43: C12+O24+D13+E14+3+9 = 75 = 43+32 -> W.
    {"code39_check_digit", "B3", {"N", "Y", "100"}, "CODE39", 2, 3.0, Reader::Zbar, "CODE-39:CODE39W"},
    {"code93", "BA", {"N", "100"}, "QUILLON93", 2, 3.0, Reader::Zbar, "CODE-93:QUILLON93"},
    {"interleaved_2of5", "B2", {"N", "100"}, "12345670", 3, 2.0, Reader::Zbar, "I2/5:12345670"},
    {"ean13", "BE", {"N", "100"}, "400638133393", 2, 3.0, Reader::Zbar, "EAN-13:4006381333931"},
    {"ean8", "B8", {"N", "100"}, "9638507", 2, 3.0, Reader::Zbar, "EAN-8:96385074"},
    {"upca", "BU", {"N", "100"}, "03600029145", 2, 3.0, Reader::Zbar, "UPC-A:036000291452"},
    {"upce", "B9", {"N", "100"}, "0425261", 2, 3.0, Reader::Zbar, "UPC-E:04252614"},
    // ZPL's UPC-E data: manufacturer 12300 and product 00045 suppress to 123453;
    // the check digit is UPC-A 01230000045's: 3 * (0+2+0+0+0+5) + (1+3+0+0+4) = 29 -> 1.
    {"upce_from_ten_digits", "B9", {"N", "100", "Y", "N", "Y"}, "1230000045", 2, 3.0, Reader::Zbar,
     "UPC-E:01234531"},
    {"codabar", "BK", {"N", "N", "100", "Y", "N", "A", "B"}, "40156", 2, 3.0, Reader::Zbar, "Codabar:A40156B"},
    {"databar_omni", "BR", {"N", "1", "2"}, "0950110153000", 2, 3.0, Reader::Zbar, "DataBar:0109501101530003"},
    {"databar_expanded", "BR", {"N", "6", "2"}, "(01)09501101530003(10)AB12", 2, 3.0, Reader::Zbar,
     "DataBar-Exp:010950110153000310AB12"},
    {"qr_automatic", "BQ", {"N", "2", "4"}, "QA,QUILLON QR CODE", 2, 3.0, Reader::Zbar, "QR-Code:QUILLON QR CODE"},
    // Manual alphanumeric input keeps QR's alphanumeric characters (the
    // reading of a carrier label's reference picture: no '|').
    {"qr_manual_alphanumeric", "BQ", {"N", "2", "4"}, "MM,AAB123456789GB|SW1A1AA", 2, 3.0, Reader::Zbar,
     "QR-Code:AB123456789GBSW1A1AA"},
    {"qr_manual_bytes", "BQ", {"N", "2", "4"}, "HM,B0005hello world", 2, 3.0, Reader::Zbar, "QR-Code:hello"},
    {"datamatrix", "BX", {"N", "6", "200"}, "QUILLON DATA MATRIX", 2, 3.0, Reader::Zxing,
     "Text:       \"QUILLON DATA MATRIX\""},
    // GS1 Data Matrix (]d2): the escape's FNC1 first and between element strings.
    {"datamatrix_gs1", "BX", {"N", "6", "200", "", "", "", "_"}, "_1011234567890123110AB1_111X", 2, 3.0, Reader::Zxing,
     "Bytes:      30 31 31 32 33 34 35 36 37 38 39 30 31 32 33 31 31 30 41 42 31 1D 31 31 58\n", "Identifier: ]d2"},
    // Escapes: _dNNN a byte, _G a control character (BEL), __ the underscore,
    // a pair that is no escape kept as written.
    {"datamatrix_escapes", "BX", {"N", "6", "200"}, "A_d066__C_GD_x", 2, 3.0, Reader::Zxing,
     "Bytes:      41 42 5F 43 07 44 5F 78\n"},
    {"pdf417", "B7", {"N", "6", "3"}, "QUILLON PDF417 LABEL", 2, 3.0, Reader::Zxing,
     "Text:       \"QUILLON PDF417 LABEL\""},
    {"aztec", "BO", {"N", "5"}, "QUILLON AZTEC", 2, 3.0, Reader::Zxing, "Text:       \"QUILLON AZTEC\""},
    {"maxicode_mode4", "BD", {"4"}, "QUILLON MAXICODE", 2, 3.0, Reader::Zxing, "Text:       \"QUILLON MAXICODE\""},
};

class ReadBack : public BarcodeReadBack, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadBack, ReaderReadsTheFieldData) {
  const ReadCase& c = GetParam();
  Drawn drawn = draw(make_field(c.command, c.params, c.data, c.module, c.ratio));
  ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
  std::string path = png_path(c.name);
  write_png(drawn.bitmap, path);
  std::string read = c.reader == Reader::Zbar ? zbar_read(path) : zxing_read(path);
  if (c.reader == Reader::Zbar) {
    EXPECT_NE(("\n" + read).find("\n" + c.expected + "\n"), std::string::npos) << "read: " << read;
  } else {
    EXPECT_NE(read.find(c.expected), std::string::npos) << "read: " << read;
    EXPECT_NE(read.find(c.also), std::string::npos) << "read: " << read;
  }
}

INSTANTIATE_TEST_SUITE_P(Symbologies, ReadBack, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Element widths measured on the bitmap: narrow = ^BY module width, wide =
// module width times ^BY's ratio (rounded down), fixed-ratio codes in whole modules.
struct WidthCase {
  const char* name;
  const char* command;
  std::vector<std::string> params;
  std::string data;
  int module;
  double ratio;
  std::set<int> widths;  // every bar and space width allowed
};

TEST(BarcodeModules, ElementWidthsInDots) {
  const std::vector<WidthCase> cases = {
      {"code128_by3", "BC", {"N", "50", "N"}, "QUILLON", 3, 3.0, {3, 6, 9, 12}},
      {"code39_by2_2.5", "B3", {"N", "N", "50", "N"}, "ABC123", 2, 2.5, {2, 5}},
      {"code39_by3_3.0", "B3", {"N", "N", "50", "N"}, "ABC123", 3, 3.0, {3, 9}},
      {"i2of5_by3_2.0", "B2", {"N", "50", "N"}, "123456", 3, 2.0, {3, 6}},
      {"codabar_by2_2.4", "BK", {"N", "N", "50", "N"}, "123456", 2, 2.4, {2, 4}},
  };
  for (const WidthCase& c : cases) {
    Drawn drawn = draw(make_field(c.command, c.params, c.data, c.module, c.ratio));
    ASSERT_TRUE(drawn.outcome.drawn) << c.name << ": " << drawn.outcome.error;
    std::vector<int> runs = runs_along_row(drawn.bitmap, 80);
    ASSERT_FALSE(runs.empty()) << c.name;
    std::set<int> seen(runs.begin(), runs.end());
    for (int w : seen) EXPECT_TRUE(c.widths.count(w)) << c.name << ": element of " << w << " dots";
    EXPECT_EQ(*seen.begin(), c.module) << c.name << ": narrowest element";
  }
}

// The symbologies no reader here reads: drawn, their two-width elements at
// the ^BY ratio (^BY2,2.5: 2 and 5 dots), their rows stacked.
TEST(BarcodeModules, UnreadSymbologiesDraw) {
  struct Unread { const char* command; std::vector<std::string> params; std::string data; bool two_width; };
  const std::vector<Unread> cases = {
      {"B1", {"N", "N", "60", "N"}, "123-45", true},
      {"BM", {"N", "B", "60", "N"}, "1234567", true},
      {"BP", {"N", "N", "60", "N"}, "12AB", true},
      {"BI", {"N", "60", "N"}, "12345", true},
      {"BJ", {"N", "60", "N"}, "12345", true},
      {"BL", {"N", "60", "N"}, "ABC123", true},
      {"B5", {"N", "60", "N"}, "12345678901", false},
      {"BZ", {"N", "60", "N", "N", "3"}, "01234567094987654321", false},
      {"BF", {"N", "8", "10"}, "QUILLON MICRO", false},
      {"BR", {"N", "3", "2"}, "0950110153000", false},
      {"BR", {"N", "5", "2"}, "0950110153000", false},
      {"BR", {"N", "9", "2"}, "331234567890|(99)1234-abcd", false},
      {"BR", {"N", "11", "2"}, "(01)03212345678906|(21)A1B2C3D4E5F6G7H8", false},
      {"BR", {"N", "12", "2"}, "(00)030123456789012340|(02)13012345678909(37)24(10)1234567ABCDEFG", false},
      {"B4", {"N", "4", "N"}, "QUILLON 49", false},
      {"BB", {"N", "10", "Y", "", "", "F"}, "QUILLON CODABLOCK F", false},
      {"BS", {"N", "60", "Y"}, "12345", false},
      {"BO", {"N", "4", "N", "300"}, "25", false},
  };
  for (const Unread& c : cases) {
    Drawn drawn = draw(make_field(c.command, c.params, c.data, 2, 2.5));
    ASSERT_TRUE(drawn.outcome.drawn) << c.command << ": " << drawn.outcome.error;
    if (!c.two_width) continue;
    std::set<int> seen;
    for (int w : runs_along_row(drawn.bitmap, 90)) seen.insert(w);
    EXPECT_EQ(seen, (std::set<int>{2, 5})) << c.command;
  }
}

// POSTNET: frame bars, five bars a digit with two of them tall (1 = 00011 …
// 0 = 11000), a check digit making the sum a multiple of ten: 12345 -> 5.
TEST(BarcodeModules, PostnetTallAndShortBars) {
  Drawn drawn = draw(make_field("BZ", {"N", "50", "N", "N", "0"}, "12345", 2));
  ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
  Box box = ink_box(drawn.bitmap);
  EXPECT_EQ(box.height(), 50);
  std::string tall;
  for (int x = box.left; x <= box.right; ++x) {
    if (!label::dot_at(drawn.bitmap, x, box.bottom) || label::dot_at(drawn.bitmap, x - 1, box.bottom)) continue;
    tall += label::dot_at(drawn.bitmap, x, box.top) ? '1' : '0';
  }
  EXPECT_EQ(tall, "1" "00011" "00101" "00110" "01001" "01010" "01010" "1");
}

// Code 128 of subset B data: start (11 modules), 11 per character, check (11), stop (13).
TEST(BarcodeModules, Code128WidthAndNoQuietZoneInk) {
  Drawn drawn = draw(make_field("BC", {"N", "50", "N"}, "QUILLON", 3));
  ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
  Box box = ink_box(drawn.bitmap);
  EXPECT_EQ(box.left, 60);
  EXPECT_EQ(box.top, 60);
  EXPECT_EQ(box.width(), (11 + 7 * 11 + 11 + 13) * 3);
  EXPECT_EQ(box.height(), 50);
}

// A turned symbol reads the same, and its box is where ZPL puts a turned field:
// ^FO names the top-left of the turned box, whatever the rotation.
TEST_F(BarcodeReadBack, RotationsReadTheSameInTheTurnedBox) {
  const int length = (11 + 7 * 11 + 11 + 13) * 2;
  struct Turned { Rotation rotation; const char* name; int width, height; };
  for (Turned t : {Turned{Rotation::Normal, "N", length, 80}, Turned{Rotation::Rotated, "R", 80, length},
                   Turned{Rotation::Inverted, "I", length, 80}, Turned{Rotation::Bottom, "B", 80, length}}) {
    BarcodeField field = make_field("BC", {"N", "80", "N"}, "QUILLON", 2);
    field.rotation = t.rotation;
    field.x = 200;
    field.y = 150;
    Drawn drawn = draw(field);
    ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
    Box box = ink_box(drawn.bitmap);
    EXPECT_EQ(box.left, 200) << t.name;
    EXPECT_EQ(box.top, 150) << t.name;
    EXPECT_EQ(box.width(), t.width) << t.name;
    EXPECT_EQ(box.height(), t.height) << t.name;
    std::string path = png_path(std::string("rotated_") + t.name);
    write_png(drawn.bitmap, path);
    EXPECT_NE(zbar_read(path).find("CODE-128:QUILLON\n"), std::string::npos) << t.name;
  }
}

// 2D symbols turned read the same too, and keep their box's top-left at ^FO.
TEST_F(BarcodeReadBack, TurnedMatrixSymbolsRead) {
  struct Turned2D { const char* command; std::vector<std::string> params; std::string data; Reader reader; std::string expected; };
  const std::vector<Turned2D> cases = {
      {"BQ", {"N", "2", "4"}, "QA,TURNED QR", Reader::Zbar, "QR-Code:TURNED QR"},
      {"BX", {"N", "6", "200"}, "TURNED DATA MATRIX", Reader::Zxing, "Text:       \"TURNED DATA MATRIX\""},
      {"B7", {"N", "6", "3"}, "TURNED PDF417", Reader::Zxing, "Text:       \"TURNED PDF417\""},
      {"BO", {"N", "5"}, "TURNED AZTEC", Reader::Zxing, "Text:       \"TURNED AZTEC\""},
  };
  for (const Turned2D& c : cases) {
    for (Rotation rotation : {Rotation::Rotated, Rotation::Inverted, Rotation::Bottom}) {
      BarcodeField field = make_field(c.command, c.params, c.data, 2, 3.0, 0);
      field.default_height = 10;
      field.rotation = rotation;
      Drawn drawn = draw(field);
      ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
      std::string path = png_path(std::string("turned_") + c.command + std::to_string(static_cast<int>(rotation)));
      write_png(drawn.bitmap, path);
      std::string read = c.reader == Reader::Zbar ? zbar_read(path) : zxing_read(path);
      EXPECT_NE(read.find(c.expected), std::string::npos) << c.command << " " << static_cast<int>(rotation) << ": " << read;
    }
  }
}

// The start bar is where the field begins reading: on the left for N, at the
// top for R, on the right for I, at the bottom for B.
TEST(BarcodeRotation, StartBarLeadsInReadingDirection) {
  for (Rotation rotation : {Rotation::Normal, Rotation::Rotated, Rotation::Inverted, Rotation::Bottom}) {
    BarcodeField field = make_field("BC", {"N", "80", "N"}, "QUILLON", 2);
    field.rotation = rotation;
    Drawn drawn = draw(field);
    Box box = ink_box(drawn.bitmap);
    // Code 128 starts with a 2-module bar then a 1-module space; it ends with a 2-module bar (stop).
    // So the symbol's first two dots' columns (4 dots deep) are ink then the next 2 are not.
    auto ink_at = [&](int along) {
      switch (rotation) {
        case Rotation::Normal: return label::dot_at(drawn.bitmap, box.left + along, box.top + 40);
        case Rotation::Rotated: return label::dot_at(drawn.bitmap, box.left + 40, box.top + along);
        case Rotation::Inverted: return label::dot_at(drawn.bitmap, box.right - along, box.top + 40);
        case Rotation::Bottom: return label::dot_at(drawn.bitmap, box.left + 40, box.bottom - along);
      }
      return false;
    };
    EXPECT_TRUE(ink_at(0) && ink_at(3)) << static_cast<int>(rotation);
    EXPECT_FALSE(ink_at(4) || ink_at(5)) << static_cast<int>(rotation);
  }
}

// ^FT: the origin is the bottom-left corner of the bars, in the field's direction.
TEST(BarcodeOrigin, BaselineOriginIsTheBarsBottomLeft) {
  const int length = (11 + 7 * 11 + 11 + 13) * 2;
  struct Expect { Rotation rotation; int left, top, right, bottom; };
  // Origin (500, 500), bars 80 tall, `length` long.
  for (Expect e : {Expect{Rotation::Normal, 500, 420, 500 + length - 1, 499},
                   Expect{Rotation::Rotated, 500, 500, 579, 500 + length - 1},
                   Expect{Rotation::Inverted, 500 - length, 500, 499, 579},
                   Expect{Rotation::Bottom, 420, 500 - length, 499, 499}}) {
    BarcodeField field = make_field("BC", {"N", "80", "N"}, "QUILLON", 2);
    field.rotation = e.rotation;
    field.x = 500;
    field.y = 500;
    field.origin_is_baseline = true;
    Drawn drawn = draw(field);
    ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
    Box box = ink_box(drawn.bitmap);
    EXPECT_EQ(box.left, e.left) << static_cast<int>(e.rotation);
    EXPECT_EQ(box.top, e.top) << static_cast<int>(e.rotation);
    EXPECT_EQ(box.right, e.right) << static_cast<int>(e.rotation);
    EXPECT_EQ(box.bottom, e.bottom) << static_cast<int>(e.rotation);
  }
}

// Origins far outside the label (the interpreter's sums of ^LH, ^LS, ^FO)
// draw nothing and overflow nothing, in every direction and rotation.
TEST(BarcodeOrigin, FarOriginsDrawNothing) {
  for (int far : {2000000000, -2000000000}) {
    for (Rotation rotation : {Rotation::Normal, Rotation::Rotated, Rotation::Inverted, Rotation::Bottom}) {
      for (const char* command : {"BC", "BQ", "BD", "BE"}) {
        BarcodeField field = make_field(command, {"N", "50", "Y"}, std::string(command) == "BQ" ? "QA,FAR" : "123456789012");
        if (std::string(command) == "BD") field.params = {"4"};
        if (std::string(command) == "BQ") field.params = {"N", "2", "3"};
        field.x = far;
        field.y = -far;
        field.rotation = rotation;
        field.origin_is_baseline = far > 0;
        Drawn drawn = draw(field, 300, 300);
        EXPECT_TRUE(drawn.outcome.drawn) << command << ": " << drawn.outcome.error;
        EXPECT_EQ(ink_box(drawn.bitmap).left, -1) << command;
      }
    }
  }
}

// ^FR: the symbol reverses what is under it; drawn twice it leaves the label as it was.
TEST(BarcodeInk, ReverseTwiceRestoresTheLabel) {
  for (const char* command : {"BC", "BQ", "BX", "B7", "BD", "B3"}) {
    std::string data = std::string(command) == "BQ" ? "QA,REVERSE" : "REVERSE";
    BarcodeField field = make_field(command, {"N", "", "", ""}, data);
    if (std::string(command) == "BD") field.params = {"4"};
    field.ink = label::Ink::Reverse;
    Bitmap bitmap;
    ASSERT_TRUE(label::make_bitmap(bitmap, 800, 800));
    label::paint_rect(bitmap, 100, 100, 200, 200, label::Ink::Black);
    std::vector<std::uint8_t> before = bitmap.bits;
    ASSERT_TRUE(label::draw_barcode(field, bitmap, nullptr).drawn) << command;
    EXPECT_NE(bitmap.bits, before) << command;
    ASSERT_TRUE(label::draw_barcode(field, bitmap, nullptr).drawn) << command;
    EXPECT_EQ(bitmap.bits, before) << command << ": a module was painted twice";
  }
}

// The interpretation line: below the bars (or above with g = Y), as wide as the
// symbol, the font height the interpreter names; the bars move down below a line above.
TEST(BarcodeText, InterpretationLineBox) {
  const int length = (11 + 7 * 11 + 11 + 13) * 2;
  BarcodeField below = make_field("BC", {"N", "80", "Y", "N"}, "QUILLON", 2);
  below.text_height = 30;
  Drawn drawn = draw(below);
  ASSERT_EQ(drawn.texts.size(), 1u);
  EXPECT_EQ(drawn.texts[0].text, "QUILLON");
  EXPECT_EQ(drawn.texts[0].x, 60);
  EXPECT_EQ(drawn.texts[0].y, 60 + 80);
  EXPECT_EQ(drawn.texts[0].width, length);
  EXPECT_EQ(drawn.texts[0].height, 30);
  EXPECT_EQ(ink_box(drawn.bitmap).top, 60);

  BarcodeField above = below;
  above.params = {"N", "80", "Y", "Y"};
  drawn = draw(above);
  ASSERT_EQ(drawn.texts.size(), 1u);
  EXPECT_EQ(drawn.texts[0].y, 60);
  EXPECT_EQ(ink_box(drawn.bitmap).top, 60 + 30);

  // ^FT with the line below: the bars end at the origin, the line under it.
  BarcodeField baseline = below;
  baseline.origin_is_baseline = true;
  baseline.y = 400;
  drawn = draw(baseline);
  ASSERT_EQ(drawn.texts.size(), 1u);
  EXPECT_EQ(ink_box(drawn.bitmap).bottom, 399);
  EXPECT_EQ(drawn.texts[0].y, 400);

  // Turned 90° clockwise: the line is left of the bars (the field's bottom),
  // its turned box 30 dots wide and as tall as the symbol is long.
  BarcodeField rotated = below;
  rotated.rotation = Rotation::Rotated;
  drawn = draw(rotated);
  ASSERT_EQ(drawn.texts.size(), 1u);
  EXPECT_EQ(drawn.texts[0].x, 60);
  EXPECT_EQ(drawn.texts[0].y, 60);
  EXPECT_EQ(drawn.texts[0].rotation, Rotation::Rotated);
  EXPECT_EQ(ink_box(drawn.bitmap).left, 60 + 30);

  // f = N: no line.
  BarcodeField none = below;
  none.params = {"N", "80", "N"};
  EXPECT_TRUE(draw(none).texts.empty());
}

// Where each command's parameters put the line: LOGMARS always prints it
// (above with g = Y), PLANET and POSTNET only when asked, the UPC/EAN
// extension above its bars.
TEST(BarcodeText, LinePlaceByCommand) {
  struct Place { const char* command; std::vector<std::string> params; std::string data; int texts; bool above; };
  for (const Place& p : std::vector<Place>{{"BL", {"N", "60", "N"}, "ABC123", 1, false},
                                           {"BL", {"N", "60", "Y"}, "ABC123", 1, true},
                                           {"B5", {"N", "60"}, "12345678901", 0, false},
                                           {"BZ", {"N", "60"}, "12345", 0, false},
                                           {"BZ", {"N", "60", "Y"}, "12345", 1, false},
                                           {"BS", {"N", "60"}, "12345", 1, true},
                                           {"B2", {"N", "60", "Y", "Y"}, "123456", 1, true}}) {
    Drawn drawn = draw(make_field(p.command, p.params, p.data));
    ASSERT_TRUE(drawn.outcome.drawn) << p.command << ": " << drawn.outcome.error;
    ASSERT_EQ(static_cast<int>(drawn.texts.size()), p.texts) << p.command;
    if (p.texts == 0) continue;
    Box box = ink_box(drawn.bitmap);
    if (p.above) {
      EXPECT_EQ(drawn.texts[0].y, 60) << p.command;
      EXPECT_EQ(box.top, 60 + 9) << p.command << ": bars below a line of font A's 9 dots";
    } else {
      EXPECT_EQ(drawn.texts[0].y, box.bottom + 1) << p.command;
    }
  }
}

// Code 39's interpretation line carries its start and stop asterisks.
TEST(BarcodeText, Code39LineHasAsterisks) {
  Drawn drawn = draw(make_field("B3", {"N", "N", "80", "Y"}, "ABC"));
  ASSERT_EQ(drawn.texts.size(), 1u);
  EXPECT_EQ(drawn.texts[0].text, "*ABC*");
}

// EAN and UPC lines: the digits in their groups (EAN-13: the first before
// the start guard, six in each half), the guard bars (EAN-13 modules 0, 2,
// 46, 48, 92, 94) reaching half the line's height below the other bars.
TEST(BarcodeText, RetailDigitGroupsAndLongGuards) {
  BarcodeField ean = make_field("BE", {"N", "80", "Y", "N"}, "400638133393", 2);
  ean.text_height = 20;
  Drawn drawn = draw(ean);
  ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
  ASSERT_EQ(drawn.texts.size(), 3u);
  EXPECT_EQ(drawn.texts[0].text, "4");
  EXPECT_EQ(drawn.texts[1].text, "006381");
  EXPECT_EQ(drawn.texts[2].text, "333931");
  const int bars = 60 + 8 * 2;  // after the first digit's 7 modules and a module's gap
  EXPECT_EQ(drawn.texts[0].x, 60);
  EXPECT_EQ(drawn.texts[1].x, bars + 3 * 2);
  EXPECT_EQ(drawn.texts[1].width, 42 * 2);
  EXPECT_EQ(drawn.texts[2].x, bars + 50 * 2);
  for (const BarcodeText& t : drawn.texts) EXPECT_EQ(t.y, 60 + 80);
  Box box = ink_box(drawn.bitmap);
  EXPECT_EQ(box.left, bars);
  EXPECT_EQ(box.width(), 95 * 2);
  EXPECT_EQ(box.bottom, 60 + 80 + 10 - 1);
  const int below = 60 + 80 + 5;
  for (int module : {0, 2, 46, 48, 92, 94}) EXPECT_TRUE(label::dot_at(drawn.bitmap, bars + module * 2, below)) << module;
  for (int module = 3; module < 45; ++module) EXPECT_FALSE(label::dot_at(drawn.bitmap, bars + module * 2, below)) << module;

  // UPC-A: number system and check digits outside the bars.
  BarcodeField upc = make_field("BU", {"N", "80", "Y", "N"}, "03600029145", 2);
  drawn = draw(upc);
  ASSERT_EQ(drawn.texts.size(), 4u);
  EXPECT_EQ(drawn.texts[0].text, "0");
  EXPECT_EQ(drawn.texts[1].text, "36000");
  EXPECT_EQ(drawn.texts[2].text, "29145");
  EXPECT_EQ(drawn.texts[3].text, "2");
  EXPECT_EQ(drawn.texts[3].x, 60 + (8 + 96) * 2);
}

// MaxiCode has one size at a resolution, its hexagons from the field origin
// on (no quiet zone): the ups reference picture's symbol is 200 x 193 dots at
// 8 dots/mm (30 hexagons of 25/30 mm across, 33 rows), and it scales with the dots.
TEST_F(BarcodeReadBack, MaxiCodeFixedSizeAndMode3) {
  for (double dpmm : {8.0, 12.0, 24.0}) {
    BarcodeField field = make_field("BD", {"4"}, "FIXED SIZE");
    field.dots_per_mm = dpmm;
    Drawn drawn = draw(field, 1000, 1000);
    ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
    Box box = ink_box(drawn.bitmap);
    EXPECT_NEAR(box.left, 60, 1) << dpmm;
    EXPECT_NEAR(box.top, 60, 1) << dpmm;
    EXPECT_NEAR(box.width(), 200 * dpmm / 8, 2 * dpmm / 8) << dpmm;
    EXPECT_NEAR(box.height(), 193 * dpmm / 8, 2 * dpmm / 8) << dpmm;
  }
  // Mode 3 as a carrier writes it: class 403, country 040, postal code "5000  ",
  // then the low priority message. ZXing puts the primary message's fields
  // after the message header: postal code, country, class.
  BarcodeField ups = make_field("BD", {"3"},
                                "4030405000  [)>\x1e" "01\x1d" "961Z08720000\x1dUPSN\x1d" "680RA4\x1d" "051\x1e\x04");
  Drawn drawn = draw(ups, 600, 600);
  ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
  std::string path = png_path("maxicode_mode3");
  write_png(drawn.bitmap, path);
  std::string read = zxing_read(path);
  EXPECT_NE(read.find("Format:     MaxiCode"), std::string::npos) << read;
  EXPECT_NE(read.find("5000"), std::string::npos) << read;
  EXPECT_NE(read.find("1Z08720000"), std::string::npos) << read;

  // Mode 2, ZPL's own example: class 001, country 840, ZIP 15238 2802; ZXing
  // gives the primary message's fields after the header, GS between them.
  BarcodeField mode2 = make_field("BD", {"2"},
                                  "001840152382802[)>\x1e" "01\x1d" "961Z00004951\x1dUPSN\x1d" "06X610\x1d" "159\x1e\x04");
  drawn = draw(mode2, 600, 600);
  ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
  path = png_path("maxicode_mode2");
  write_png(drawn.bitmap, path);
  read = zxing_read(path);
  EXPECT_NE(read.find("Format:     MaxiCode"), std::string::npos) << read;
  EXPECT_NE(read.find("152382802\x1d" "840\x1d" "001"), std::string::npos) << read;
  EXPECT_NE(read.find("1Z00004951"), std::string::npos) << read;
}

// What a symbology or its mode cannot hold, and sizes out of range, are
// refused with a reason, not drawn in part.
TEST(BarcodeRefusals, DataAndSizesOutOfRange) {
  struct Refusal { const char* name; BarcodeField field; };
  std::vector<Refusal> refusals = {
      {"ean13 letters", make_field("BE", {"N", "100"}, "ABCDEFGHIJKL")},
      {"ean13 too long", make_field("BE", {"N", "100"}, "12345678901234567")},
      {"i2of5 letters", make_field("B2", {"N", "100"}, "ABCD")},
      {"upca letters", make_field("BU", {"N", "100"}, "0360002914X")},
      {"upce without a suppressed form", make_field("B9", {"N", "100"}, "1234512345")},
      {"height 0", make_field("BC", {"N", "0"}, "ABC")},
      {"height 32001", make_field("BC", {"N", "32001"}, "ABC")},
      {"module width 11", make_field("BC", {"N", "50"}, "ABC", 11)},
      {"qr magnification 11", make_field("BQ", {"N", "2", "11"}, "QA,ABC")},
      {"qr without prefix", make_field("BQ", {"N", "2", "3"}, "ABC")},
      {"qr model 1", make_field("BQ", {"N", "1", "3"}, "QA,ABC")},
      {"datamatrix ecc 140", make_field("BX", {"N", "5", "140"}, "ABC")},
      {"maxicode mode 7", make_field("BD", {"7"}, "ABC")},
      {"maxicode mode 2 short", make_field("BD", {"2"}, "001840")},
      {"databar composite without its part", make_field("BR", {"N", "11", "2"}, "(01)03212345678906")},
      {"code128 fnc2", make_field("BC", {"N", "50"}, "AB>3CD")},
      {"code128 non latin-1", make_field("BC", {"N", "50"}, "A\xe2\x82\xac")},
      {"code128 too long", make_field("BC", {"N", "50"}, std::string(300, 'A'))},
      {"tlc39", make_field("BT", {"N"}, "123456")},
      {"pdf417 too long", make_field("B7", {"N", "4"}, std::string(3000, '\x7f'))},
  };
  for (const Refusal& r : refusals) {
    Drawn drawn = draw(r.field, 400, 400);
    EXPECT_FALSE(drawn.outcome.drawn) << r.name;
    EXPECT_FALSE(drawn.outcome.error.empty()) << r.name;
    EXPECT_EQ(ink_box(drawn.bitmap).left, -1) << r.name << ": drew something";
  }
  EXPECT_FALSE(label::is_barcode_command("FD"));
  EXPECT_TRUE(label::is_barcode_command("BQ"));
}

// Most data at the largest sizes: a QR Code at magnification 10 with 7000
// characters, and the other 2D codes likewise, are refused or drawn quickly.
TEST(BarcodeRefusals, LargeSymbolsEndQuickly) {
  struct Large { const char* command; std::vector<std::string> params; std::string prefix; };
  const std::vector<Large> cases = {
      {"BQ", {"N", "2", "10"}, "QA,"}, {"BQ", {"N", "2", "10"}, "LA,"}, {"BQ", {"N", "2", "10"}, "HM,N"}, {"BX", {"N", "100", "200"}, ""},
      {"B7", {"N", "32000", "8", "30"}, ""}, {"BO", {"N", "10"}, ""}, {"BF", {"N", "32000", "33"}, ""},
      {"BC", {"N", "32000"}, ""}, {"BD", {"4"}, ""},
  };
  for (const Large& c : cases) {
    for (char fill : {'7', 'A', 'a'}) {
      BarcodeField field = make_field(c.command, c.params, c.prefix + std::string(7000, fill), 10);
      auto start = std::chrono::steady_clock::now();
      Drawn drawn = draw(field, 2000, 2000);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_LT(seconds, 5.0) << c.command << " " << fill;
      if (drawn.outcome.drawn) {
        Box box = ink_box(drawn.bitmap);
        EXPECT_LE(std::max(box.width(), box.height()), 2000) << c.command << " " << fill;
      } else {
        EXPECT_FALSE(drawn.outcome.error.empty()) << c.command;
      }
    }
  }
}

// Two reference pictures of carrier labels at 8 dots/mm: our Code 128 has the
// same bars (auspost: ^FO30,705^BY3^BCN,150,Y,N,N) and the MaxiCode the same
// box (ups: ^FO20,431^BD3, a label printed turned by 180 degrees, ^POI).
TEST_F(BarcodeReadBack, MatchesReferencePictures) {
  auto reference = read_grey_png(std::string(LABELS_DIR) + "/auspost.png");
  if (reference.empty()) GTEST_SKIP() << "no carrier labels in " << LABELS_DIR;
  BarcodeField code128 = make_field("BC", {"N", "150", "Y", "N", "N"}, "33EP001234567890000198", 3, 3.0, 150);
  code128.x = 30;
  code128.y = 705;
  Drawn drawn = draw(code128, 813, 1626);
  ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
  int differing = 0;
  for (int y = 710; y < 850; y += 10) {
    for (int x = 0; x < 813; ++x) {
      bool ours = label::dot_at(drawn.bitmap, x, y);
      bool theirs = reference[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] < 128;
      differing += ours != theirs;
    }
  }
  EXPECT_LE(differing, 14 * 813 / 100) << "over 1 % of the bar rows differ";
  write_png(drawn.bitmap, png_path("reference_auspost"));

  // purolator: ^FO30,980^BXN,6,200: the same size and place (the data
  // modules differ where the two encoders chose different encodations).
  auto purolator = read_grey_png(std::string(LABELS_DIR) + "/purolator.png");
  ASSERT_FALSE(purolator.empty());
  BarcodeField matrix = make_field("BX", {"N", "6", "200", "", "", "", "", ""}, "32901234567898|V6Z1K3|ROBERTCHEN");
  matrix.x = 30;
  matrix.y = 980;
  drawn = draw(matrix, 813, 1626);
  ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
  write_png(drawn.bitmap, png_path("reference_purolator"));
  Box matrix_box = ink_box(drawn.bitmap);
  EXPECT_EQ(matrix_box.left, 30);
  EXPECT_EQ(matrix_box.top, 980);
  // The finder (solid left and bottom edges) and the clock track (alternating
  // top and right edges), one module (6 dots) deep, match dot for dot.
  int border_differing = 0;
  for (int y = matrix_box.top; y <= matrix_box.bottom; ++y) {
    for (int x = matrix_box.left; x <= matrix_box.right; ++x) {
      bool border = x < matrix_box.left + 6 || x > matrix_box.right - 6 || y < matrix_box.top + 6 ||
                    y > matrix_box.bottom - 6;
      if (!border) continue;
      bool theirs = purolator[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] < 128;
      border_differing += label::dot_at(drawn.bitmap, x, y) != theirs;
    }
  }
  EXPECT_EQ(border_differing, 0);
  // Outside the symbol, the reference is blank to its right and below.
  int outside = 0;
  for (int y = matrix_box.top; y <= matrix_box.bottom + 6; ++y) {
    for (int x = matrix_box.right + 1; x <= matrix_box.right + 6; ++x) {
      outside += purolator[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] < 128;
    }
  }
  EXPECT_EQ(outside, 0) << "the reference symbol is wider than ours";

  // royalmail: ^BY3,3,150 then ^FO30,970^BQN,2,5: the symbol 150 dots below
  // the origin, modules of 5 dots, as large (25 modules); the three finder
  // patterns (7 x 7 modules at three corners) match dot for dot.
  auto royalmail = read_grey_png(std::string(LABELS_DIR) + "/royalmail.png");
  ASSERT_FALSE(royalmail.empty());
  BarcodeField qr = make_field("BQ", {"N", "2", "5"}, "MM,AAB123456789GB|SW1A1AA|JOHNSMITH", 3, 3.0, 150);
  qr.x = 30;
  qr.y = 970;
  drawn = draw(qr, 813, 1626);
  ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
  write_png(drawn.bitmap, png_path("reference_royalmail"));
  Box qr_box = ink_box(drawn.bitmap);
  EXPECT_EQ(qr_box.left, 30);
  EXPECT_EQ(qr_box.top, 970 + 150);
  EXPECT_EQ(qr_box.width(), 25 * 5);
  const int finder = 7 * 5;
  int finder_differing = 0;
  for (auto [fx, fy] : {std::pair{qr_box.left, qr_box.top}, std::pair{qr_box.right + 1 - finder, qr_box.top},
                        std::pair{qr_box.left, qr_box.bottom + 1 - finder}}) {
    for (int y = fy; y < fy + finder; ++y) {
      for (int x = fx; x < fx + finder; ++x) {
        bool theirs = royalmail[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] < 128;
        finder_differing += label::dot_at(drawn.bitmap, x, y) != theirs;
      }
    }
  }
  EXPECT_EQ(finder_differing, 0);

  // canadapost: ^FO230,980^BY2,2 ^B7N,6,4,10,N: 10 data columns (17 x 14 + 1
  // modules of 2 dots), rows of 6 dots, one row fewer at most (libzint
  // compacts the text better); the start and stop patterns (17 and 18
  // modules at the two ends) match dot for dot.
  auto canadapost = read_grey_png(std::string(LABELS_DIR) + "/canadapost.png");
  ASSERT_FALSE(canadapost.empty());
  BarcodeField pdf = make_field("B7", {"N", "6", "4", "10", "N"},
                                "[)>\x1e" "01\x1dM5B2H4\x1d" "70232100001234567898\x1d" "CP\x1dXPRESSPOST\x1d\x1e\x04", 2, 2.0,
                                150);
  pdf.x = 230;
  pdf.y = 980;
  drawn = draw(pdf, 813, 1626);
  ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
  write_png(drawn.bitmap, png_path("reference_canadapost"));
  Box pdf_box = ink_box(drawn.bitmap);
  EXPECT_EQ(pdf_box.left, 230);
  EXPECT_EQ(pdf_box.top, 980);
  EXPECT_EQ(pdf_box.width(), (17 * 14 + 1) * 2);
  EXPECT_NEAR(pdf_box.height(), 54, 6);
  int pattern_differing = 0;
  for (int y = pdf_box.top; y <= std::min(pdf_box.bottom, 980 + 53); ++y) {
    for (int x = 0; x < 17 * 2; ++x) {
      for (int px : {pdf_box.left + x, pdf_box.right - x}) {
        bool theirs = canadapost[static_cast<std::size_t>(y)][static_cast<std::size_t>(px)] < 128;
        pattern_differing += label::dot_at(drawn.bitmap, px, y) != theirs;
      }
    }
  }
  EXPECT_EQ(pattern_differing, 0);

  auto ups = read_grey_png(std::string(LABELS_DIR) + "/ups.png");
  ASSERT_FALSE(ups.empty());
  BarcodeField maxicode = make_field("BD", {"3"},
                                     "4030405000  [)>\x1e" "01\x1d" "961Z08720000\x1dUPSN\x1d" "680RA4\x1d"
                                     "051\x1d\x1d" "1/1\x1d" "1\x1dN\x1d\x1dHALLEIN\x1d\x1e\x04");
  maxicode.x = 20 + 10;  // ^LH10,12
  maxicode.y = 431 + 12;
  drawn = draw(maxicode, 813, 1626);
  ASSERT_TRUE(drawn.outcome.drawn) << drawn.outcome.error;
  Box ours = ink_box(drawn.bitmap);
  write_png(drawn.bitmap, png_path("reference_ups"));
  // The reference's hexagons, inside the rules drawn around them, turned back.
  Box theirs;
  for (int y = 966; y < 1186; ++y) {
    for (int x = 575; x < 783; ++x) {
      if (ups[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] >= 128) continue;
      int tx = 812 - x, ty = 1625 - y;
      if (theirs.left < 0 || tx < theirs.left) theirs.left = tx;
      if (theirs.top < 0 || ty < theirs.top) theirs.top = ty;
      if (tx > theirs.right) theirs.right = tx;
      if (ty > theirs.bottom) theirs.bottom = ty;
    }
  }
  // The same box, to a dot.
  EXPECT_EQ(ours.left, theirs.left);
  EXPECT_EQ(ours.top, theirs.top);
  EXPECT_NEAR(ours.width(), theirs.width(), 1);
  EXPECT_NEAR(ours.height(), theirs.height(), 1);
  // The bullseye's rings, across and down through its centre (the middle
  // hexagon of row 16), match the reference's within a dot at each edge.
  const int centre_x = ours.left + 97, centre_y = ours.top + 96;
  int ring_differing = 0;
  for (int d = -32; d <= 32; ++d) {
    for (auto [x, y] : {std::pair{centre_x + d, centre_y}, std::pair{centre_x, centre_y + d}}) {
      bool reference_dot = ups[static_cast<std::size_t>(1625 - y)][static_cast<std::size_t>(812 - x)] < 128;
      ring_differing += label::dot_at(drawn.bitmap, x, y) != reference_dot;
    }
  }
  EXPECT_LE(ring_differing, 24) << "of the 130 dots across and down the bullseye (24 ring edges)";
}

}  // namespace
