// The one-line summary of a label.
#include <cstdio>

#include "label_reader.h"

namespace preview {

namespace {

// A size in millimetres from dots at 8 per millimetre: "60" or "60.125".
std::string millimetres(int32_t dots) {
  char text[32];
  // Three decimals are exact, as one dot is 0.125 mm: 481 dots give "60.125" and 480 give
  // "60.000".
  std::snprintf(text, sizeof text, "%.3f", dots / 8.0);
  std::string result = text;
  while (result.back() == '0') result.pop_back();
  // The point stops the loop above, so zeros of the whole part survive: "60.000" becomes "60." and
  // then "60".
  if (result.back() == '.') result.pop_back();
  return result;
}

// A stated number, or "-".
std::string number_or_dash(bool stated, double value) {
  if (!stated) return "-";
  char text[32];
  // %g drops trailing zeros, so 4.0 shows as "4", and keeps six significant digits.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Name of a compression.
const char* compression_name(Compression compression) {
  // There is no default case; None and any value outside the enum reach the "none" at the end.
  switch (compression) {
    case Compression::Z64: return "Z64";
    case Compression::Raw: return "raw";
    case Compression::Zlib: return "zlib";
    case Compression::Base64: return "Base64";
    case Compression::Hex: return "hex";
    case Compression::Binary: return "binary";
    case Compression::None: break;
  }
  return "none";
}

// The graphic's part of the summary.
std::string graphic_part(const Label& label) {
  if (!label.hasGraphic) return "no graphic";
  // Widened to 64 bits before multiplying, so that a large row size cannot wrap. The width counts
  // whole bytes: 60 bytes are 480 dots, including any unused bits at the row's end.
  const uint64_t dots = uint64_t(label.bytesPerRow) * 8;
  return "graphic " + std::to_string(label.bytesPerRow) + " bytes x " + std::to_string(label.rows) + " rows (" +
         std::to_string(dots) + "x" + std::to_string(label.rows) + " dots) at " + std::to_string(label.x) + "," +
         std::to_string(label.y) + ", " + compression_name(label.compression) + ", " +
         std::to_string(label.bytesSent) + " bytes sent";
}

}  // namespace

// One line: size, speed, darkness, copies, graphic, compression, bytes sent.
std::string summary_line(const Label& label) {
  // Both sides must be known; a single side of 0 makes the whole size unknown. The main program
  // passes a copy with missing sides filled in from the drawing, so this text remains for labels
  // where that gave no size either.
  const std::string size = label.widthDots > 0 && label.heightDots > 0
                               ? millimetres(label.widthDots) + "x" + millimetres(label.heightDots) + " mm (" +
                                     std::to_string(label.widthDots) + "x" + std::to_string(label.heightDots) + " dots)"
                               : "size unknown";
  return "label " + std::to_string(label.number) + ": " + (label.language == Language::Zpl ? "ZPL " : "TSPL ") +
         size + (label.inverted ? " inverted" : "") + ", speed " + number_or_dash(label.hasSpeed, label.speed) +
         ", darkness " + number_or_dash(label.hasDarkness, label.darkness) + ", copies " +
         std::to_string(label.copies) + ", " + graphic_part(label) + (label.wellFormed ? "" : " [malformed]");
}

}  // namespace preview
