// The ZPL interpreter: draws every label of a printer stream into 1-bit
// bitmaps at any resolution, with the printer settings each label carries.
// It shares nothing with the page writers: it reads ZPL as a printer does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "label/bitmap.h"

namespace label {

// Something the interpreter could not draw as written: label number (from 1;
// 0 = between labels), byte offset from the start of the stream, and what.
struct Message {
  int label = 0;
  std::size_t offset = 0;
  std::string text;
};

// A printer setting the label carries (^PR, ~SD, ^MD, ^MN…): kept for the
// caller, not drawn. params as written.
struct Setting {
  std::string command;  // "^PR", "~SD"
  std::string params;
  std::size_t offset = 0;
};

struct LabelPicture;

// What the caller wants drawn. Sizes 0 take the label's ^PW / ^LL, else 4 x 6 in.
struct RenderOptions {
  double dots_per_mm = 8.0;
  int width_dots = 0;
  int height_dots = 0;
  int max_pictures_per_label = 10;  // copies with serial fields drawn, each its own picture
  // The resolution the ZPL was written for, when not dots_per_mm (0: the
  // same): every dot measure, font size and barcode module is scaled by
  // dots_per_mm / made_for_dots_per_mm, modules to whole dots.
  double made_for_dots_per_mm = 0;
  // When set, each picture is handed here as soon as it is drawn instead of
  // being kept in the result (a long stream never sits in memory whole);
  // returning false stops the drawing (RenderResult::stopped).
  std::function<bool(LabelPicture&)> picture_sink;
};

// One picture of a label, as it leaves the printer (turned under ^POI,
// mirrored under ^PMY).
struct LabelPicture {
  int label = 0;                // from 1
  int copy = 0;                 // from 0; serial fields differ between copies
  std::size_t offset = 0;       // the label's ^XA
  std::size_t length = 0;       // bytes up to the end of its ^XZ
  Bitmap bitmap;
  bool inverted = false;        // ^POI
  bool mirrored = false;        // ^PMY
  long long quantity = 1;       // ^PQ
  bool serial = false;          // serial fields: each copy of the quantity is its own picture
  int print_width = 0;          // ^PW and ^LL as the label set them, dots (0 = not set)
  int label_length = 0;
  std::vector<Setting> settings;
  std::vector<Message> messages;
};

struct RenderResult {
  std::vector<LabelPicture> pictures;  // in stream order
  std::vector<Message> messages;       // everything, in stream order (also those of the pictures)
  bool stopped = false;                // the picture sink asked to stop
};

// Whether the interpreter draws or keeps the command (prefix '^' or '~',
// name upper case without it: "FO", "A", "BC").
bool knows_command(char prefix, const std::string& name);

// Draws every label of the stream.
RenderResult render_zpl(const std::uint8_t* data, std::size_t size, const RenderOptions& options);

}  // namespace label
