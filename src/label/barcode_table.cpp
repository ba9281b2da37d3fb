// The symbology table: every ^B command this part draws, the libzint
// symbology behind it, and where its parameters are (per ZPL's command
// reference). Linear codes with the common parameter layout are rows of
// data; the others have a plan function of their own.
#include <zint.h>

#include <algorithm>
#include <array>

#include "label/barcode_plan.h"

namespace label::barcode_detail {

namespace {

constexpr int kNone = -1;  // a parameter the command does not have

// A linear symbology whose parameters are orientation, maybe a check digit
// flag, height, interpretation line and its place.
struct LinearRow {
  const char* command;
  const char* name;
  int symbology;
  int height_index;
  int print_index;       // interpretation line Y/N, kNone: always printed
  int above_index;       // interpretation line above Y/N, kNone: always below
  bool print_default;    // the line printed when f is omitted
  bool two_width;        // wide elements at ^BY's ratio
  int check_index;       // Y/N check digit parameter, kNone if none
  int check_yes_option;  // zint's option_2 when the check digit is on
  int check_no_option;   // … and when it is off
  bool line_above;       // the line goes above the bars (add-on symbols)
  bool digits_only;      // characters other than digits are skipped
  std::array<std::size_t, 2> lengths;  // the data lengths allowed; {0, 0}: any
};

// The common linear codes (ZPL's parameter order for each command).
constexpr std::array<LinearRow, 14> kLinear{{
    // ^B1o,e,h,f,g Code 11: e = Y one check digit, N two
    {"B1", "Code 11", BARCODE_CODE11, 2, 3, 4, true, true, 1, 1, 0, false, false, {0, 0}},
    // ^B2o,h,f,g,e Interleaved 2 of 5: e = mod 10 check digit; a printer
    // skips what is not a digit (labels carry Code 128's ">;" before the digits)
    {"B2", "Interleaved 2 of 5", BARCODE_C25INTER, 1, 2, 3, true, true, 4, 1, 0, false, true, {0, 0}},
    // ^B3o,e,h,f,g Code 39: e = mod 43 check digit
    {"B3", "Code 39", BARCODE_CODE39, 2, 3, 4, true, true, 1, 1, 0, false, false, {0, 0}},
    // ^B5o,h,f,g PLANET
    {"B5", "PLANET", BARCODE_PLANET, 1, 2, 3, false, false, kNone, 0, 0, false, false, {0, 0}},
    // ^B8o,h,f,g EAN-8
    {"B8", "EAN-8", BARCODE_EANX, 1, 2, 3, true, false, kNone, 0, 0, false, false, {7, 8}},
    // ^B9o,h,f,g,e UPC-E (e, printing the check digit, is not followed)
    {"B9", "UPC-E", BARCODE_UPCE, 1, 2, 3, true, false, kNone, 0, 0, false, false, {0, 0}},
    // ^BAo,h,f,g,e Code 93: e = print the check digits (always encoded)
    {"BA", "Code 93", BARCODE_CODE93, 1, 2, 3, true, false, 4, 1, 0, false, false, {0, 0}},
    // ^BEo,h,f,g EAN-13
    {"BE", "EAN-13", BARCODE_EANX, 1, 2, 3, true, false, kNone, 0, 0, false, false, {12, 13}},
    // ^BIo,h,f,g Industrial 2 of 5
    {"BI", "Industrial 2 of 5", BARCODE_C25IND, 1, 2, 3, true, true, kNone, 0, 0, false, false, {0, 0}},
    // ^BJo,h,f,g Standard 2 of 5
    {"BJ", "Standard 2 of 5", BARCODE_C25STANDARD, 1, 2, 3, true, true, kNone, 0, 0, false, false, {0, 0}},
    // ^BLo,h,g LOGMARS: its line always printed, above with g = Y
    {"BL", "LOGMARS", BARCODE_LOGMARS, 1, kNone, 2, true, true, kNone, 0, 0, false, false, {0, 0}},
    // ^BPo,e,h,f,g Plessey (e, printing the check digit, is not followed)
    {"BP", "Plessey", BARCODE_PLESSEY, 2, 3, 4, true, true, kNone, 0, 0, false, false, {0, 0}},
    // ^BUo,h,f,g,e UPC-A (e, printing the check digit, is not followed)
    {"BU", "UPC-A", BARCODE_UPCA, 1, 2, 3, true, false, kNone, 0, 0, false, false, {11, 12}},
    // ^BSo,h,f UPC/EAN two- or five-digit extension
    {"BS", "UPC/EAN extension", BARCODE_EANX, 1, 2, kNone, true, false, kNone, 0, 0, true, false, {2, 5}},
}};

// An index that is never a parameter: its value reads as omitted.
constexpr std::size_t kOmitted = 99;

// The parameter index of a row's column, or one read as omitted.
std::size_t index_of(int column) { return column == kNone ? kOmitted : static_cast<std::size_t>(column); }

// The linear row of a command, or nullptr.
const LinearRow* find_linear(const std::string& command) {
  for (const LinearRow& row : kLinear) {
    if (command == row.command) return &row;
  }
  return nullptr;
}

// A plan for a common linear code from its row.
bool plan_from_row(const LinearRow& row, const BarcodeField& field, Plan& plan, std::string& error) {
  if (!module_from_by(field, plan, error) || !height_param(field, index_of(row.height_index), plan, error)) {
    return false;
  }
  if (!row.two_width) plan.wide_dots = 0;
  plan.symbology = row.symbology;
  plan.layout = Layout::Linear;
  text_params(field, index_of(row.print_index), index_of(row.above_index), row.print_default, plan);
  if (row.line_above && plan.text_place != TextPlace::None) plan.text_place = TextPlace::Above;
  if (row.check_index != kNone) {
    plan.option_2 = yes_param(field, index_of(row.check_index), false) ? row.check_yes_option : row.check_no_option;
  }
  plan.input = field.data;
  if (row.digits_only) {
    plan.input.erase(std::remove_if(plan.input.begin(), plan.input.end(), [](char c) { return c < '0' || c > '9'; }),
                     plan.input.end());
  }
  if (plan.input.empty()) {
    error = "no data";
    return false;
  }
  if (row.lengths[0] != 0 && plan.input.size() != row.lengths[0] && plan.input.size() != row.lengths[1]) {
    error = "data of " + std::to_string(plan.input.size()) + " characters; it takes " +
            std::to_string(row.lengths[0]) + " or " + std::to_string(row.lengths[1]);
    return false;
  }
  return true;
}

// The table's own plan function: looks the command up in kLinear.
bool plan_linear(const BarcodeField& field, Plan& plan, std::string& error) {
  const LinearRow* row = find_linear(field.command);
  return row != nullptr && plan_from_row(*row, field, plan, error);
}

// UPC-E's six digits for a number system 0 UPC-A without its check digit
// (five digits of manufacturer, five of product), by the zero-suppression
// rules; false when the number has no UPC-E form.
bool zero_suppress(const std::string& upca, std::string& upce) {
  const std::string m = upca.substr(0, 5), p = upca.substr(5, 5);
  if ((m.substr(2) == "000" || m.substr(2) == "100" || m.substr(2) == "200") && p.substr(0, 2) == "00") {
    upce = m.substr(0, 2) + p.substr(2, 3) + m[2];
  } else if (m.substr(3) == "00" && p.substr(0, 3) == "000") {
    upce = m.substr(0, 3) + p.substr(3, 2) + "3";
  } else if (m[4] == '0' && p.substr(0, 4) == "0000") {
    upce = m.substr(0, 4) + p[4] + "4";
  } else if (p.substr(0, 4) == "0000" && p[4] >= '5') {
    upce = m + p[4];
  } else {
    return false;
  }
  return true;
}

// ^B9o,h,f,g,e UPC-E: the field data is the ten digits of manufacturer and
// product code (number system 0); the printer prints the zero-suppressed
// symbol. Six to eight digits are taken as the suppressed form itself.
bool plan_upce(const BarcodeField& field, Plan& plan, std::string& error) {
  if (!plan_linear(field, plan, error)) return false;
  if (plan.input.find_first_not_of("0123456789") != std::string::npos) {
    error = "UPC-E data holds digits only";
    return false;
  }
  if (plan.input.size() == 10) {
    std::string upce;
    if (!zero_suppress(plan.input, upce)) {
      error = "manufacturer " + plan.input.substr(0, 5) + " and product " + plan.input.substr(5) +
              " have no zero-suppressed form";
      return false;
    }
    plan.input = "0" + upce;
  }
  return true;
}

// ^BKo,e,h,f,g,k,l Codabar: start and stop characters as parameters (A by default).
bool plan_codabar(const BarcodeField& field, Plan& plan, std::string& error) {
  if (!module_from_by(field, plan, error) || !height_param(field, 2, plan, error)) return false;
  text_params(field, 3, 4, true, plan);
  std::string start = param(field, 5).empty() ? "A" : param(field, 5).substr(0, 1);
  std::string stop = param(field, 6).empty() ? "A" : param(field, 6).substr(0, 1);
  if (std::string("ABCD").find(start) == std::string::npos || std::string("ABCD").find(stop) == std::string::npos) {
    error = "Codabar start and stop characters are A, B, C or D";
    return false;
  }
  plan.symbology = BARCODE_CODABAR;
  plan.input = start + field.data + stop;
  plan.text = plan.input;
  return true;
}

// ^BMo,e,h,f,g,e2 MSI: e = check digits (A none, B one mod 10, C two mod 10,
// D mod 11 and mod 10).
bool plan_msi(const BarcodeField& field, Plan& plan, std::string& error) {
  if (!module_from_by(field, plan, error) || !height_param(field, 2, plan, error)) return false;
  text_params(field, 3, 4, true, plan);
  const std::string& check = param(field, 1);
  // zint's MSI check digits: 0 none, 1 mod 10, 2 mod 10 twice, 4 mod 11 then mod 10.
  plan.option_2 = check == "A" ? 0 : check == "C" ? 2 : check == "D" ? 4 : 1;
  plan.symbology = BARCODE_MSI_PLESSEY;
  plan.input = field.data;
  return true;
}

// GS1 element strings written with (AI)s in zint's bracketed form.
std::string bracketed(std::string text) {
  for (char& c : text) {
    if (c == '(') c = '[';
    if (c == ')') c = ']';
  }
  return text;
}

// ^BR types 7 to 12: a linear symbol (UPC-A, UPC-E, EAN-13, EAN-8, GS1-128)
// with a 2D composite component; the data is "linear|composite", the
// composite GS1 element strings with (AI)s.
bool plan_composite(const BarcodeField& field, int type, Plan& plan, std::string& error) {
  struct Composite { int symbology; int component; };  // zint's option_1: 0 = CC-A or B as needed, 3 = CC-C
  static constexpr std::array<Composite, 6> kComposites{{{BARCODE_UPCA_CC, 0}, {BARCODE_UPCE_CC, 0},
                                                         {BARCODE_EANX_CC, 0}, {BARCODE_EANX_CC, 0},
                                                         {BARCODE_GS1_128_CC, 0}, {BARCODE_GS1_128_CC, 3}}};
  const Composite& composite = kComposites[static_cast<std::size_t>(type - 7)];
  std::size_t bar = field.data.find('|');
  if (bar == std::string::npos) {
    error = "composite data lacks its '|' between the linear and the 2D part";
    return false;
  }
  plan.symbology = composite.symbology;
  if (composite.component != 0) plan.option_1 = composite.component;
  plan.primary = bracketed(field.data.substr(0, bar));
  plan.input = bracketed(field.data.substr(bar + 1));
  plan.input_mode = GS1_MODE;
  plan.bar_height = 0;  // zint's heights in modules
  plan.text_place = TextPlace::None;
  return true;
}

// ^BRa,b,c,d,e,f GS1 DataBar: type, magnification (module dots), separator
// height, height (UCC/EAN-128 only), segments per row (expanded). Heights are
// the symbology's own, in modules (the separator and GS1-128 heights are not
// followed).
bool plan_databar(const BarcodeField& field, Plan& plan, std::string& error) {
  int type = 1;
  int segments = 22;
  if (!int_param(field, 1, 1, 1, 12, "GS1 DataBar type", type, error) ||
      !int_param(field, 2, 0, 1, 10, "GS1 DataBar magnification", plan.module_dots, error) ||
      !int_param(field, 5, 22, 2, 22, "GS1 DataBar segments", segments, error)) {
    return false;
  }
  if (param(field, 2).empty()) plan.module_dots = std::max(1, static_cast<int>(field.dots_per_mm / 4.0 + 0.5));
  // Types 1-6 are the DataBar family; 7-12 carry a composite component.
  static constexpr std::array<int, 6> kTypes{BARCODE_DBAR_OMN, BARCODE_DBAR_OMN, BARCODE_DBAR_STK,
                                             BARCODE_DBAR_OMNSTK, BARCODE_DBAR_LTD, BARCODE_DBAR_EXPSTK};
  plan.layout = Layout::Linear;
  if (type > 6) return plan_composite(field, type, plan, error);
  plan.symbology = kTypes[static_cast<std::size_t>(type - 1)];
  plan.bar_height = 0;  // zint's heights in modules
  if (type == 2) plan.bar_height = -13;  // truncated: 13 modules tall
  plan.text_place = TextPlace::None;
  plan.input = field.data;
  if (type == 6) {
    plan.option_2 = segments / 2;  // zint counts columns of two segments
    plan.input_mode = GS1_MODE | GS1PARENS_MODE;
  }
  return true;
}

// ^BZo,h,f,g,t postal codes: t = 0 POSTNET, 1 PLANET, 3 USPS Intelligent Mail.
bool plan_postal(const BarcodeField& field, Plan& plan, std::string& error) {
  int type = 0;
  if (!module_from_by(field, plan, error) || !height_param(field, 1, plan, error) ||
      !int_param(field, 4, 0, 0, 3, "postal code type", type, error)) {
    return false;
  }
  if (type == 2) {
    error = "postal code type 2 is not defined";
    return false;
  }
  plan.wide_dots = 0;
  text_params(field, 2, 3, false, plan);
  plan.symbology = type == 0 ? BARCODE_POSTNET : type == 1 ? BARCODE_PLANET : BARCODE_USPS_IMAIL;
  plan.input = field.data;
  return true;
}

// ^B4o,h,f,m Code 49: h = row height in modules (^BY's height shared by
// the rows when omitted), f = interpretation line N (none), A (above) or B
// (below); libzint chooses the starting mode m itself.
bool plan_code49(const BarcodeField& field, Plan& plan, std::string& error) {
  int multiplier = 0;
  if (!module_from_by(field, plan, error) ||
      !int_param(field, 1, 0, 0, 32000, "Code 49 row height", multiplier, error)) {
    return false;
  }
  plan.wide_dots = 0;
  plan.symbology = BARCODE_CODE49;
  plan.layout = Layout::Stacked;
  if (multiplier > 0 && static_cast<long>(multiplier) * plan.module_dots > 32000) {
    error = "Code 49 row height is out of range";
    return false;
  }
  plan.bar_height = multiplier > 0 ? multiplier * plan.module_dots : -field.default_height;
  const std::string& line = param(field, 2);
  plan.text_place = line == "A" ? TextPlace::Above : line == "B" ? TextPlace::Below : TextPlace::None;
  plan.input = field.data;
  return true;
}

// ^BBo,h,s,c,r,m CODABLOCK: h = row height, m = mode (F only: libzint has
// no CODABLOCK A or E); libzint sizes the rows and columns itself.
bool plan_codablock(const BarcodeField& field, Plan& plan, std::string& error) {
  int row_height = 0;
  if (!module_from_by(field, plan, error) ||
      !int_param(field, 1, 8, 2, 32000, "CODABLOCK row height", row_height, error)) {
    return false;
  }
  const std::string& mode = param(field, 5);
  if (!mode.empty() && mode != "F") {
    error = "CODABLOCK mode " + mode.substr(0, 4) + " is not supported, only F";
    return false;
  }
  plan.wide_dots = 0;
  plan.symbology = BARCODE_CODABLOCKF;
  plan.layout = Layout::Stacked;
  plan.bar_height = row_height;
  plan.input = field.data;
  return true;
}

// Every ^B command drawn (the orientation parameter, where a command has one,
// is the interpreter's: it comes as BarcodeField::rotation).
const std::array<Symbology, 29> kSymbologies{{
    {"B1", "Code 11", plan_linear},
    {"B2", "Interleaved 2 of 5", plan_linear},
    {"B3", "Code 39", plan_linear},
    {"B4", "Code 49", plan_code49},
    {"B5", "PLANET", plan_linear},
    {"B7", "PDF417", plan_pdf417},
    {"B8", "EAN-8", plan_linear},
    {"B9", "UPC-E", plan_upce},
    {"BA", "Code 93", plan_linear},
    {"BB", "CODABLOCK", plan_codablock},
    {"BC", "Code 128", plan_code128},
    {"BD", "MaxiCode", plan_maxicode},
    {"BE", "EAN-13", plan_linear},
    {"BF", "MicroPDF417", plan_micropdf417},
    {"BI", "Industrial 2 of 5", plan_linear},
    {"BJ", "Standard 2 of 5", plan_linear},
    {"BK", "Codabar", plan_codabar},
    {"BL", "LOGMARS", plan_linear},
    {"BM", "MSI", plan_msi},
    {"BO", "Aztec", plan_aztec},
    {"B0", "Aztec", plan_aztec},
    {"BP", "Plessey", plan_linear},
    {"BQ", "QR Code", plan_qr},
    {"BR", "GS1 DataBar", plan_databar},
    {"BS", "UPC/EAN extension", plan_linear},
    {"BU", "UPC-A", plan_linear},
    {"BX", "Data Matrix", plan_datamatrix},
    {"BZ", "POSTNET / USPS Intelligent Mail", plan_postal},
    // Recognised but not drawn: libzint has no TLC39.
    {"BT", "TLC39", nullptr},
}};

}  // namespace

// The row of a command, or nullptr.
const Symbology* find_symbology(const std::string& command) {
  for (const Symbology& row : kSymbologies) {
    if (command == row.command) return &row;
  }
  return nullptr;
}

}  // namespace label::barcode_detail
