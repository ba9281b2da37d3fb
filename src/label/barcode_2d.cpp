// The two-dimensional symbologies: QR (^BQ), Data Matrix (^BX), PDF417 (^B7),
// MicroPDF417 (^BF), Aztec (^BO) and MaxiCode (^BD): their parameters and
// ZPL's data conventions turned into libzint's options and input.
#include <zint.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "label/barcode_plan.h"

namespace label::barcode_detail {

namespace {

// The largest module any 2D command takes (ZPL's magnification range).
constexpr int kMaxMagnification = 10;
// Data a 2D symbol can hold, at most, in bytes (a QR Code of version 40
// holds 7089 digits); more is refused before libzint sees it.
constexpr std::size_t kMaxSymbolData = 7100;

// The default magnification of ^BQ and ^BO: one dot per module at 150 dpi,
// two at 203, three at 300, six at 600.
int default_magnification(const BarcodeField& field) {
  double dpmm = field.dots_per_mm > 0 ? field.dots_per_mm : 8.0;
  return std::max(1, std::min(kMaxMagnification, static_cast<int>(std::lround(dpmm / 4.0))));
}

// Data length check shared by every 2D symbology.
bool data_fits(const std::string& data, std::string& error) {
  if (data.empty()) {
    error = "no data";
    return false;
  }
  if (data.size() > kMaxSymbolData) {
    error = "data of " + std::to_string(data.size()) + " bytes is more than a symbol holds";
    return false;
  }
  return true;
}

// zint's error-correction level of QR (1 = L … 4 = H) from ZPL's letter, 0 if none.
int qr_level(char letter) {
  switch (letter) {
    case 'L': return 1;
    case 'M': return 2;
    case 'Q': return 3;
    case 'H': return 4;
    default: return 0;
  }
}

// ^BQ field data: "<level><input mode>,<data>". Level H, Q, M or L; input
// mode A (automatic) or M (manual, then a character mode N, A, K, or
// B<four digits of byte count> before the data). libzint chooses QR's
// character modes itself; a manual mode says where the data starts and
// which characters it keeps.
bool read_qr_data(const std::string& text, Plan& plan, std::string& error) {
  std::size_t comma = text.find(',');
  if (comma == std::string::npos || comma > 3) {
    error = "QR data lacks its \"<level><mode>,\" prefix";
    return false;
  }
  std::string prefix = text.substr(0, comma);
  std::string data = text.substr(comma + 1);
  if (!prefix.empty() && prefix[0] == 'D') {
    error = "QR structured append (D prefix) is not supported";
    return false;
  }
  if (!prefix.empty() && qr_level(prefix[0]) != 0) plan.option_1 = qr_level(prefix[0]);
  char input_mode = prefix.size() >= 2 ? prefix[1] : 'A';
  if (input_mode == 'M') {
    if (data.empty()) {
      error = "QR manual input without data";
      return false;
    }
    char character_mode = data[0];
    if (character_mode == 'B') {
      // B and four digits: the count of the bytes that follow.
      if (data.size() < 5 || data.substr(1, 4).find_first_not_of("0123456789") != std::string::npos) {
        error = "QR byte mode lacks its four-digit count";
        return false;
      }
      std::size_t count = std::stoul(data.substr(1, 4));
      data = data.substr(5, count);
    } else if (character_mode == 'N' || character_mode == 'A') {
      // Numeric and alphanumeric modes hold what their character sets hold;
      // printers skip the rest (carrier labels write "MM,A" before data
      // with '|' separators, and their symbols hold the data without them).
      const char* set = character_mode == 'N' ? "0123456789" : "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
      std::string kept;
      for (std::size_t i = 1; i < data.size(); ++i) {
        if (std::strchr(set, data[i]) != nullptr && data[i] != '\0') kept += data[i];
      }
      data = kept;
    } else if (character_mode == 'K') {
      data = data.substr(1);
    }
  }
  plan.input = data;
  return data_fits(plan.input, error);
}

}  // namespace

// ^BQa,b,c,d,e: orientation (N only), model, magnification, error correction, mask.
bool plan_qr(const BarcodeField& field, Plan& plan, std::string& error) {
  int model = 2;
  int mask = -1;
  if (!int_param(field, 1, 2, 1, 2, "QR model", model, error) ||
      !int_param(field, 2, default_magnification(field), 1, kMaxMagnification, "QR magnification",
                 plan.module_dots, error) ||
      !int_param(field, 4, -1, 0, 7, "QR mask", mask, error)) {
    return false;
  }
  if (model == 1) {
    error = "QR model 1 is not supported";
    return false;
  }
  plan.symbology = BARCODE_QRCODE;
  plan.layout = Layout::Matrix;
  // ZPL's level when the data names none: the parameter, else Q.
  const std::string& level = param(field, 3);
  plan.option_1 = level.size() == 1 && qr_level(level[0]) ? qr_level(level[0]) : qr_level('Q');
  if (mask >= 0) plan.option_3 = (mask + 1) << 8;  // zint's mask: pattern + 1, shifted
  // A QR Code placed by ^FO starts ^BY's bar height below the origin, as
  // printers place it (every carrier label's reference picture shows it).
  if (field.default_height < 0 || field.default_height > 32000) {
    error = "bar code height is out of range";
    return false;
  }
  plan.drop = field.default_height;
  return read_qr_data(field.data, plan, error);
}

namespace {

// Data Matrix ECC 200 sizes, rows x columns, in zint's order of option_2 (1-based).
constexpr std::array<std::array<int, 2>, 30> kDataMatrixSizes{{
    {10, 10},   {12, 12},   {14, 14},   {16, 16},   {18, 18},   {20, 20}, {22, 22}, {24, 24},
    {26, 26},   {32, 32},   {36, 36},   {40, 40},   {44, 44},   {48, 48}, {52, 52}, {64, 64},
    {72, 72},   {80, 80},   {88, 88},   {96, 96},   {104, 104}, {120, 120}, {132, 132}, {144, 144},
    {8, 18},    {8, 32},    {12, 26},   {12, 36},   {16, 36},   {16, 48}}};

// ^BX escapes (quality 200): <esc>1 FNC1 (a leading one makes the symbol
// GS1, element strings split at the others), <esc>dNNN a byte by its
// decimal value, <esc>@ to <esc>^ the control characters NUL to RS,
// <esc><esc> the escape character itself. Any other pair is kept as written.
bool read_datamatrix_escapes(const std::string& text, char escape, Plan& plan, std::string& error) {
  std::vector<std::string> segments{std::string()};
  bool gs1 = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != escape || i + 1 >= text.size()) {
      segments.back() += text[i];
      continue;
    }
    char code = text[++i];
    if (code == escape) {
      segments.back() += escape;
    } else if (code == '1') {
      if (segments.size() == 1 && segments[0].empty()) {
        gs1 = true;
      } else if (gs1) {
        segments.emplace_back();
      } else {
        segments.back() += '\x1d';  // FNC1 inside data stands for GS
      }
    } else if (code == 'd' && i + 3 < text.size() &&
               text.substr(i + 1, 3).find_first_not_of("0123456789") == std::string::npos) {
      int value = std::stoi(text.substr(i + 1, 3));
      if (value > 255) {
        error = "escape d" + text.substr(i + 1, 3) + " is not a byte";
        return false;
      }
      segments.back() += static_cast<char>(value);
      i += 3;
    } else if (code >= '@' && code <= '^') {
      segments.back() += static_cast<char>(code - '@');
    } else if (code == '2' || code == '3' || code == '5' || code == '0') {
      error = std::string("escape ") + escape + code + " (structured append, reader programming, code page, pad) is not supported";
      return false;
    } else {
      segments.back() += escape;
      segments.back() += code;
    }
  }
  if (gs1) {
    plan.input_mode = GS1_MODE | GS1NOCHECK_MODE;
    return gs1_segments_input(segments, plan.input, error);
  }
  plan.input = segments[0];
  return true;
}

}  // namespace

// ^BXo,h,s,c,r,f,g,a: module size, quality, columns, rows, format, escape, aspect.
bool plan_datamatrix(const BarcodeField& field, Plan& plan, std::string& error) {
  int module = 0;
  int quality = 200;
  int columns = 0;
  int rows = 0;
  int aspect = 1;
  if (!int_param(field, 1, 0, 0, 1000, "Data Matrix module size", module, error) ||
      !int_param(field, 2, 200, 0, 200, "Data Matrix quality", quality, error) ||
      !int_param(field, 3, 0, 0, 144, "Data Matrix columns", columns, error) ||
      !int_param(field, 4, 0, 0, 144, "Data Matrix rows", rows, error) ||
      !int_param(field, 7, 1, 1, 2, "Data Matrix aspect ratio", aspect, error)) {
    return false;
  }
  if (quality != 200) {
    error = "Data Matrix quality " + std::to_string(quality) + " (ECC 000-140) is not supported, only 200";
    return false;
  }
  if (module > kMaxMagnification * 10) {
    error = "Data Matrix module size " + std::to_string(module) + " is out of range";
    return false;
  }
  plan.symbology = BARCODE_DATAMATRIX;
  plan.layout = Layout::Matrix;
  // Without a module size, the symbol is about ^BY's height tall.
  plan.module_dots = module;
  plan.bar_height = field.default_height;
  if (module == 0 && (field.default_height < 1 || field.default_height > 32000)) {
    error = "Data Matrix height is out of range";
    return false;
  }
  plan.option_3 = aspect == 2 ? 0 : DM_SQUARE;
  if (columns > 0 && rows > 0) {
    for (std::size_t i = 0; i < kDataMatrixSizes.size(); ++i) {
      if (kDataMatrixSizes[i][0] == rows && kDataMatrixSizes[i][1] == columns) plan.option_2 = static_cast<int>(i) + 1;
    }
  }
  const std::string& escape = param(field, 6);
  char escape_char = escape.empty() ? '_' : escape[0];
  if (!read_datamatrix_escapes(field.data, escape_char, plan, error)) return false;
  return data_fits(plan.input, error);
}

// ^B7o,h,s,c,r,t: row height, security level, columns, rows, truncation.
bool plan_pdf417(const BarcodeField& field, Plan& plan, std::string& error) {
  int row_height = 0;
  int security = 0;
  int columns = 0;
  int rows = 0;
  if (!module_from_by(field, plan, error) ||
      !int_param(field, 1, 0, 0, 32000, "PDF417 row height", row_height, error) ||
      !int_param(field, 2, 0, 0, 8, "PDF417 security level", security, error) ||
      !int_param(field, 3, 0, 0, 30, "PDF417 columns", columns, error) ||
      !int_param(field, 4, 0, 0, 90, "PDF417 rows", rows, error)) {
    return false;
  }
  if (rows != 0 && rows < 3) {
    error = "PDF417 rows " + std::to_string(rows) + " is out of range (3 to 90)";
    return false;
  }
  plan.wide_dots = 0;
  plan.symbology = yes_param(field, 5, false) ? BARCODE_PDF417COMP : BARCODE_PDF417;
  plan.layout = Layout::Stacked;
  plan.option_1 = security;
  plan.option_2 = columns;
  plan.option_3 = rows;
  // Without a row height the rows share ^BY's height (worked out once the rows are known).
  plan.bar_height = row_height > 0 ? row_height : -field.default_height;
  plan.input = field.data;
  return data_fits(plan.input, error);
}

// ^BFo,h,m: row height, mode (the number of data columns and rows; libzint
// chooses the rows for the mode's columns).
bool plan_micropdf417(const BarcodeField& field, Plan& plan, std::string& error) {
  int row_height = 0;
  int mode = 0;
  if (!module_from_by(field, plan, error) ||
      !int_param(field, 1, 0, 0, 32000, "MicroPDF417 row height", row_height, error) ||
      !int_param(field, 2, 0, 0, 33, "MicroPDF417 mode", mode, error)) {
    return false;
  }
  plan.wide_dots = 0;
  plan.symbology = BARCODE_MICROPDF417;
  plan.layout = Layout::Stacked;
  // Modes 0-5 have one data column, 6-12 two, 13-22 three, 23-33 four.
  plan.option_2 = mode <= 5 ? 1 : mode <= 12 ? 2 : mode <= 22 ? 3 : 4;
  plan.bar_height = row_height > 0 ? row_height : -field.default_height;
  plan.input = field.data;
  return data_fits(plan.input, error);
}

// ^BOa,b,c,d,e,f,g: magnification, ECI, error control or size, menu symbol,
// structured append count and ID.
bool plan_aztec(const BarcodeField& field, Plan& plan, std::string& error) {
  int size = 0;
  int count = 1;
  if (!int_param(field, 1, default_magnification(field), 1, kMaxMagnification, "Aztec magnification",
                 plan.module_dots, error) ||
      !int_param(field, 3, 0, 0, 300, "Aztec error control", size, error) ||
      !int_param(field, 5, 1, 1, 26, "Aztec symbol count", count, error)) {
    return false;
  }
  plan.symbology = BARCODE_AZTEC;
  plan.layout = Layout::Matrix;
  if (size >= 1 && size <= 99) {
    // An error correction percentage: zint's levels are 10 %, 23 %, 36 % and 50 %.
    plan.option_1 = size <= 10 ? 1 : size <= 23 ? 2 : size <= 36 ? 3 : 4;
  } else if (size >= 101 && size <= 104) {
    plan.option_2 = size - 100;  // compact, 1 to 4 layers
  } else if (size >= 201 && size <= 232) {
    plan.option_2 = size - 200 + 4;  // full range, 1 to 32 layers
  } else if (size == 300) {
    plan.symbology = BARCODE_AZRUNE;
  } else if (size != 0) {
    error = "Aztec error control " + std::to_string(size) + " is out of range";
    return false;
  }
  if (yes_param(field, 4, false)) plan.output_options |= READER_INIT;
  if (count > 1) {
    error = "Aztec structured append is not supported";
    return false;
  }
  plan.input = field.data;
  return data_fits(plan.input, error);
}

// ^BDm,n,t: mode 2 to 6, symbol number and count (structured append).
// In modes 2 and 3 the data starts with the high priority message: a
// 3-digit class of service, a 3-digit country code and the postal code
// (9 digits in mode 2, 6 characters in mode 3); the rest is the low
// priority message. libzint's primary message is the same fields in the
// order postal code, country, class.
bool plan_maxicode(const BarcodeField& field, Plan& plan, std::string& error) {
  int mode = 2;
  int number = 1;
  int total = 1;
  if (!int_param(field, 0, 2, 2, 6, "MaxiCode mode", mode, error) ||
      !int_param(field, 1, 1, 1, 8, "MaxiCode symbol number", number, error) ||
      !int_param(field, 2, 1, 1, 8, "MaxiCode symbol count", total, error)) {
    return false;
  }
  if (number > total) {
    error = "MaxiCode symbol " + std::to_string(number) + " of " + std::to_string(total);
    return false;
  }
  plan.symbology = BARCODE_MAXICODE;
  plan.layout = Layout::Hexagonal;
  plan.option_1 = mode;
  if (total > 1) {
    plan.structapp_index = number;
    plan.structapp_count = total;
  }
  if (mode == 2 || mode == 3) {
    std::size_t postal_length = mode == 2 ? 9 : 6;
    if (field.data.size() < 6 + postal_length) {
      error = "MaxiCode mode " + std::to_string(mode) + " data lacks its class, country and postal code";
      return false;
    }
    std::string service = field.data.substr(0, 3);
    std::string country = field.data.substr(3, 3);
    std::string postal = field.data.substr(6, postal_length);
    plan.primary = postal + country + service;
    plan.input = field.data.substr(6 + postal_length);
    if (plan.input.empty()) plan.input = " ";  // zint wants a secondary message
  } else {
    plan.input = field.data;
  }
  return data_fits(plan.input, error);
}

}  // namespace label::barcode_detail
