// Graphic fields and shapes: ^GF / ~DG data decoding and ^GB ^GC ^GD ^GE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "label/bitmap.h"

namespace label {

// A 1-bit image as ^GF and ~DG carry it: rows of bytes_per_row bytes, MSB leftmost.
struct GraphicImage {
  int bytes_per_row = 0;
  int rows = 0;
  std::vector<std::uint8_t> bits;
};

// Largest graphic decoded, in bytes of bitmap (a 4 x 39 in label at 24 dots/mm is about 7 MiB).
constexpr std::size_t kMaxGraphicBytes = std::size_t{16} << 20;

// How the data of a graphic is written: ASCII hex (with ZPL's run-length
// letters) or raw bytes; either may be ":Z64:" or ":B64:" Base64 text instead.
enum class GraphicEncoding { Hex, Binary };

// Decodes a graphic of total_bytes bytes in rows of bytes_per_row; "" on
// success, else why not (the image then holds what could be decoded).
std::string decode_graphic(std::string_view data, GraphicEncoding encoding, long long total_bytes,
                           long long bytes_per_row, GraphicImage& image);

// Paints the image's dots at x, y, each magnified mx by my.
void paint_graphic(Bitmap& bitmap, const GraphicImage& image, int x, int y, int mx, int my, Ink ink);

// ^GB: a box of line thickness t with corners rounded by 0–8.
void paint_box(Bitmap& bitmap, int x, int y, int width, int height, int thickness, int rounding, Ink ink);

// ^GE / ^GC: an ellipse ring of thickness t in the width x height box at x, y.
void paint_ellipse(Bitmap& bitmap, int x, int y, int width, int height, int thickness, Ink ink);

// ^GD: a diagonal line of horizontal thickness t across the box; rising
// ("R": bottom-left to top-right) or falling ("L").
void paint_diagonal(Bitmap& bitmap, int x, int y, int width, int height, int thickness, bool rising, Ink ink);

}  // namespace label
