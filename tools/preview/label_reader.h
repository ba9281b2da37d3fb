// Label preview: reads a ZPL or TSPL printer stream, checks every label
// strictly and decodes its graphic to a bitmap. No file or image I/O here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace preview {

enum class Language { Zpl, Tspl };

// How the graphic's data went to the printer: no graphic, Z64, Base64,
// ASCII hex or binary (ZPL), raw bitmap (TSPL mode 0) or zlib stream (TSPL mode 3).
enum class Compression { None, Z64, Raw, Zlib, Base64, Hex, Binary };

// One thing wrong with the stream: label number (from 1), byte offset from
// the start of the stream, and what is wrong.
struct Problem {
  int label;
  size_t offset;
  std::string message;
};

// One label as read from the stream. Numbers not stated stay at their
// defaults (hasSpeed / hasDarkness tell whether they were stated).
struct Label {
  int number = 0;                      // from 1
  Language language = Language::Zpl;
  size_t offset = 0;                   // first byte of the label in the stream
  size_t length = 0;                   // bytes of the label
  int32_t widthDots = 0;               // label size in dots, 0 when unknown
  int32_t heightDots = 0;
  bool hasSpeed = false;
  double speed = 0;
  bool hasDarkness = false;
  double darkness = 0;
  int64_t copies = 1;                  // ^PQ, or TSPL PRINT sets x copies
  bool inverted = false;               // printed turned by 180 degrees (^POI)
  bool hasGraphic = false;
  int32_t x = 0;                       // graphic origin in dots
  int32_t y = 0;
  uint32_t bytesPerRow = 0;            // graphic size as stated
  uint32_t rows = 0;
  Compression compression = Compression::None;
  size_t bytesSent = 0;                // graphic data bytes as sent (Base64 text, zlib stream or raw rows)
  bool decoded = false;                // bitmap holds the whole graphic
  std::vector<uint8_t> bitmap;         // bytesPerRow x rows, 1 = dot, MSB leftmost
  bool wellFormed = true;              // no problem was found in the label
};

// A host command found in the stream: a query the printer answers (ZPL
// ~HS, TSPL <ESC>!?, ...) or an immediate action; it prints nothing.
struct HostCommand {
  size_t offset;                       // first byte in the stream
  size_t length;                       // bytes of the command
  Language language;
  std::string shown;                   // "~HS", "<ESC>!?"
  std::string meaning;                 // "host status (three status lines)"
};

struct StreamReport {
  std::vector<Label> labels;
  std::vector<HostCommand> hostCommands;  // in stream order
  std::vector<Problem> problems;       // in stream order
};

// Largest graphic the readers decode unless told a smaller bound, in bytes of bitmap.
constexpr uint64_t kDefaultMaxGraphicBytes = uint64_t{1} << 30;

// Reads, checks and decodes every label of a printer stream; a graphic
// larger than maxGraphicBytes is reported as a problem, not decoded.
StreamReport read_label_stream(const uint8_t* data, size_t size, uint64_t maxGraphicBytes = kDefaultMaxGraphicBytes);

// A 1-bit picture: rows of (width + 7) / 8 bytes, 1 = black, MSB leftmost.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bits;
};

// Bytes per row of an image.
size_t image_stride(const Image& image);

// Whether the dot at x, y is black.
bool image_dot(const Image& image, uint32_t x, uint32_t y);

// The label as it comes out of the printer: its full size, white, with the
// graphic at its origin (clipped), turned by 180 degrees when inverted.
// Empty (0 x 0) when the label's size is unknown.
Image render_label(const Label& label);

// The bare graphic, 1 = dot, as it was decoded. Empty when not decoded.
Image render_bitmap(const Label& label);

// One line describing the label: size, speed, darkness, copies, graphic,
// compression and bytes sent. No line break.
std::string summary_line(const Label& label);

}  // namespace preview
