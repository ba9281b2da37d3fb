// Barcode fields: a ^B command and its field data, drawn into the label's dots.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "label/bitmap.h"

namespace label {

// Field orientation of ^FW, ^A and the ^B commands: N, R (90° clockwise), I (180°), B (270°).
enum class Rotation { Normal, Rotated, Inverted, Bottom };

// One barcode field as the interpreter hands it over: everything already in dots.
struct BarcodeField {
  std::string command;              // "BC", "BQ", "B3"… (without the caret)
  std::vector<std::string> params;  // the command's parameters as written; "" = omitted
  std::string data;                 // ^FD data, ^FH escapes decoded, in UTF-8
  int module_width = 2;             // ^BY module width, dots
  double wide_ratio = 3.0;          // ^BY wide-to-narrow ratio
  int default_height = 10;          // ^BY bar height, dots
  Rotation rotation = Rotation::Normal;  // the command's own, or ^FW's when omitted
  int x = 0;                        // field origin after ^LH/^LS/^LT, dots
  int y = 0;
  bool origin_is_baseline = false;  // ^FT: the origin is the bottom-left of the bars
  Ink ink = Ink::Black;             // Reverse under ^FR
  double dots_per_mm = 8.0;         // for symbols of a fixed physical size (MaxiCode)
  int text_height = 0;              // interpretation line font height (^A, ^CF), dots; 0 = 9 (font A)
};

// A line of human-readable text the barcode wants printed (the interpretation
// line): the interpreter draws it with its own fonts, as it would a ^FO text
// field turned the same way: x, y is the top-left corner of the turned box on
// the label; width and height are the box in the text's own reading direction
// (for R and B the box covers height x width dots of the label).
struct BarcodeText {
  std::string text;
  int x = 0;              // top-left corner of the turned text box on the label, dots
  int y = 0;
  int width = 0;          // the box the text is centred in (0 = no centring)
  int height = 0;         // character height, dots
  Rotation rotation = Rotation::Normal;
};

using BarcodeTextPainter = std::function<void(const BarcodeText&)>;

// Outcome of one field: false with a reason (unknown symbology, data its mode cannot hold…).
struct BarcodeOutcome {
  bool drawn = false;
  std::string error;
};

// Whether the command (without caret) is one of the barcode commands this part draws.
bool is_barcode_command(const std::string& command);

// Encodes the field with libzint and paints its modules at whole dots.
BarcodeOutcome draw_barcode(const BarcodeField& field, Bitmap& bitmap,
                            const BarcodeTextPainter& paint_text);

}  // namespace label
