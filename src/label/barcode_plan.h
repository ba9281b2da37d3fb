// What a barcode command's parameters and data become before libzint sees
// them: the zint input and options, and the geometry in dots. Private to the
// barcode sources.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "label/barcode.h"

struct zint_symbol;

namespace label::barcode_detail {

// How zint's encoded modules become dots.
enum class Layout {
  Linear,     // one row of bars, bar_height dots tall (stacked zint rows keep their proportions)
  Stacked,    // rows of bars, each row_height dots tall (PDF417, MicroPDF417)
  Matrix,     // square modules of module_dots (QR, Data Matrix, Aztec)
  Hexagonal,  // MaxiCode: hexagons and a bullseye in a box of fixed physical size
};

// Where the interpretation line goes.
enum class TextPlace { None, Below, Above };

// Everything a symbology's row decides from the field.
struct Plan {
  // zint's input
  int symbology = 0;
  int option_1 = -1;
  int option_2 = 0;
  int option_3 = 0;
  int input_mode = 0;      // DATA_MODE
  int output_options = 0;
  std::string input;       // bytes handed to ZBarcode_Encode
  std::string primary;     // MaxiCode's primary message (postal code, country, class)
  int structapp_index = 0; // structured append (MaxiCode, Aztec): 0 = none
  int structapp_count = 0;
  // geometry, dots
  Layout layout = Layout::Linear;
  int module_dots = 2;     // narrow element or module
  int wide_dots = 0;       // wide element of a two-width code; 0 = fixed-ratio code
  int zint_wide = 0;       // modules zint gives a wide element of that code
  int bar_height = 10;     // Linear: bar height; Stacked: one row's height
  int drop = 0;            // blank dots above the symbol when placed by ^FO
  // the interpretation line
  TextPlace text_place = TextPlace::None;
  std::string text;        // what it says; empty: zint's human-readable text
};

// Fills the plan from the field, or says why the field cannot be drawn.
using PlanMaker = bool (*)(const BarcodeField& field, Plan& plan, std::string& error);

// One row of the symbology table.
struct Symbology {
  const char* command;  // without the caret
  const char* name;
  PlanMaker make_plan;
};

// The row of a command, or nullptr.
const Symbology* find_symbology(const std::string& command);

// --- parameter reading (barcode_params.cpp) ---

// The parameter as written, "" when omitted.
const std::string& param(const BarcodeField& field, std::size_t index);

// A whole number parameter within [low, high]; the default when omitted.
bool int_param(const BarcodeField& field, std::size_t index, int fallback, int low, int high,
               const char* what, int& value, std::string& error);

// A Y/N parameter; the default when omitted or unrecognised.
bool yes_param(const BarcodeField& field, std::size_t index, bool fallback);

// Module width and wide ratio of ^BY, checked; narrow/wide dots into the plan.
bool module_from_by(const BarcodeField& field, Plan& plan, std::string& error);

// Bar height (parameter or ^BY's), checked, into the plan.
bool height_param(const BarcodeField& field, std::size_t index, Plan& plan, std::string& error);

// Interpretation line flags (print it? above?) into the plan.
void text_params(const BarcodeField& field, std::size_t print_index, std::size_t above_index,
                 bool print_default, Plan& plan);

// The GS1 check digit of a string of digits (mod 10, weights 3 and 1 from the right).
char gs1_check_digit(const std::string& digits);

// zint's GS1 input for element strings already split at their FNC1s: each
// segment becomes "[]segment" (an empty AI, zint's way of taking raw element
// strings unchecked), and zint puts an FNC1 between segments.
bool gs1_segments_input(const std::vector<std::string>& segments, std::string& input, std::string& error);

// --- symbology plans (barcode_code128.cpp, barcode_2d.cpp) ---
bool plan_code128(const BarcodeField& field, Plan& plan, std::string& error);
bool plan_qr(const BarcodeField& field, Plan& plan, std::string& error);
bool plan_datamatrix(const BarcodeField& field, Plan& plan, std::string& error);
bool plan_pdf417(const BarcodeField& field, Plan& plan, std::string& error);
bool plan_micropdf417(const BarcodeField& field, Plan& plan, std::string& error);
bool plan_aztec(const BarcodeField& field, Plan& plan, std::string& error);
bool plan_maxicode(const BarcodeField& field, Plan& plan, std::string& error);

// --- EAN/UPC interpretation lines (barcode_retail.cpp) ---

// Where a retail symbol's digits and long guard bars go, in modules from its first bar.
struct RetailLayout {
  int symbology;
  int width_modules;
  int margin_left;    // modules left of the bars for a digit outside them
  int margin_right;
  std::array<std::array<int, 2>, 4> guards;  // module ranges of the long bars
  int guard_count;
  struct Group {
    int from_module, to_module;  // the box the digits are centred in
    int first_digit, digits;     // which digits of the human-readable text
  };
  std::array<Group, 4> groups;
  int group_count;
};

// The retail layout of an encoded symbol, or nullptr.
const RetailLayout* retail_layout(int symbology, int width_modules);

// --- painting (barcode_paint.cpp) ---

// Paints an encoded symbol as the plan and the field say: modules at whole
// dots, turned and placed as ZPL places the field, its interpretation line
// handed to paint_text.
BarcodeOutcome paint_symbol(const BarcodeField& field, const Plan& plan, const zint_symbol& symbol,
                            Bitmap& bitmap, const BarcodeTextPainter& paint_text);

}  // namespace label::barcode_detail
