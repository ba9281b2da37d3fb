// The interpreter's fonts: a table of ZPL's fonts (0, A–H, P–V) and their
// glyphs through FreeType, drawn upright into a line bitmap.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "label/bitmap.h"

namespace label {

// Which typeface draws a font: the scalable sans (font 0) or the monospaced
// face standing in for the printer's bitmap fonts.
enum class Face { Scalable, Monospace, Interpretation };

// One row of the font table: a ZPL font and its cell at 8 dots/mm.
struct FontRow {
  char name;
  int cell_height;   // dots at 8 dots/mm (0 = scalable)
  int cell_width;
  int gap;           // dots between two characters' cells
  Face face;
  bool upper_only;   // fonts B and H have capitals only
};

// Largest character the fonts draw, in dots (ZPL allows 32000: a glyph that
// size would need a gigabyte; larger fields are drawn at this size).
constexpr int kMaxCharacterDots = 1500;

// The font of that name, or nullptr.
const FontRow* find_font(char name);

// The font of barcodes' interpretation lines: monospaced, its em the line's height.
const FontRow& interpretation_font();

// A font as a field uses it: its row and its sizes in dots.
struct TextStyle {
  const FontRow* row = nullptr;
  int height = 0;    // dots
  int width = 0;     // dots (character width of font 0, cell width of a bitmap font)
  int advance = 0;   // bitmap fonts: dots from one character to the next
};

// The field's font at its requested height and width (0 = omitted), in dots.
TextStyle resolve_font(const FontRow& row, int height, int width, double dots_per_mm);

// A run of inked dots in one row of a glyph.
struct GlyphRun {
  int row = 0, column = 0, length = 0;
};

// One glyph rendered at one size: coverage thresholded to dots, kept as runs
// so that a row is painted a byte at a time.
struct Glyph {
  int left = 0, top = 0;     // from the pen position on the baseline
  int width = 0, rows = 0;
  int advance = 0;           // dots
  std::vector<GlyphRun> runs;  // its ink, row by row, left to right
};

// FreeType, the faces and a bounded glyph cache. One serves the whole
// process (shared_fonts()), so its glyphs outlast a rendering: the printer
// application renders each job on a thread of its own. Its lock is held
// for a whole call (FreeType's faces may not be used by two threads at once).
class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // Whether the face could be opened (its file found).
  bool has_face(Face face);
  // Width of a line of text in dots.
  int measure(const TextStyle& style, const std::u32string& text);
  // Dots from the top of the line's box to its baseline.
  int ascent(const TextStyle& style) const;
  // Paints the line into target, its pen starting at x on the baseline, clipped.
  void paint_line(Bitmap& target, const TextStyle& style, const std::u32string& text, int x, int baseline);
  // The font file of a face, or "" when none of its paths exists.
  static std::string face_path(Face face);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  // The glyph of a code point in the style, or nullptr when the face is
  // missing; the caller holds the lock and uses it before the next call.
  const Glyph* glyph(const TextStyle& style, char32_t code);
};

// The process's font library, made at its first use.
FontLibrary& shared_fonts();

}  // namespace label
