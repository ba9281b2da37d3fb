// Fonts through FreeType: the font table, face files and glyph cache.
#include "label/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <deque>
#include <mutex>
#include <unistd.h>

namespace label {

namespace {

// ZPL's fonts and their cells at 8 dots/mm (the public ZPL reference's font
// table). Font 0 is scalable; the bitmap fonts magnify by whole numbers.
const FontRow kFonts[] = {
    {'0', 0, 0, 0, Face::Scalable, false},
    {'A', 9, 5, 1, Face::Monospace, false},
    {'B', 11, 7, 2, Face::Monospace, true},
    {'C', 18, 10, 2, Face::Monospace, false},
    {'D', 18, 10, 2, Face::Monospace, false},
    {'E', 28, 15, 5, Face::Monospace, false},
    {'F', 26, 13, 3, Face::Monospace, false},
    {'G', 60, 40, 8, Face::Monospace, false},
    {'H', 21, 13, 6, Face::Monospace, true},
    {'P', 20, 18, 0, Face::Scalable, false},
    {'Q', 28, 24, 0, Face::Scalable, false},
    {'R', 35, 31, 0, Face::Scalable, false},
    {'S', 40, 35, 0, Face::Scalable, false},
    {'T', 48, 42, 0, Face::Scalable, false},
    {'U', 59, 53, 0, Face::Scalable, false},
    {'V', 80, 71, 0, Face::Scalable, false},
};

// How each face's glyphs fill a ZPL character cell: the em in cell
// heights and widths, and the baseline's depth in cell heights. Font 0's
// figures are fitted to the reference pictures: its height is the cell,
// the baseline lies at about 0.755 of it and capitals fill about 0.77.
struct FaceRow {
  Face face;
  const char* paths[3];  // Debian's locations, first found wins
  double em_per_height;
  double em_per_width;
  double baseline;
};
const FaceRow kFaces[] = {
    {Face::Scalable,
     {"/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheroscn-bold.otf",
      "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Bold.otf", nullptr},
     1.06, 1.0, 0.755},
    // Bitmap fonts: a regular monospaced face whose advance fills the
    // character's cell and gap (em = advance / 0.6), as the reference pictures.
    {Face::Monospace,
     {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", nullptr},
     1.11, 1.0 / 0.6, 0.80},
    // Interpretation lines: the reference pictures draw them in a regular
    // monospaced face whose em is the line's height, capitals from about
    // 0.2 of it down to the baseline at 0.9.
    {Face::Interpretation,
     {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", nullptr},
     1.0, 1.0, 0.9},
};

// The interpretation line's row: not a ZPL font of its own.
const FontRow kInterpretationFont = {'*', 0, 0, 0, Face::Interpretation, false};

// The face row of a face.
const FaceRow& face_row(Face face) { return kFaces[int(face)]; }

// The index of a face's FreeType face in the library.
int face_index(Face face) { return int(face); }

// Font 0's hyphen advance, in ems (fitted to the reference pictures).
constexpr double kHyphenAdvance = 0.98;
// What a thread's cache keeps at most, in glyphs and in bytes of dots: a
// carrier label uses a few hundred glyphs of some hundred bytes each; a
// label of many large sizes drops the oldest glyphs instead of growing.
constexpr std::size_t kMaxCachedGlyphs = 4096;
constexpr std::size_t kMaxCachedBytes = std::size_t{8} << 20;

// The bytes a cached glyph holds.
std::size_t glyph_bytes(const Glyph& glyph) { return sizeof(Glyph) + glyph.runs.size() * sizeof(GlyphRun); }

// A whole-number magnification of a cell side for a requested size.
int magnification(int requested, int cell) {
  if (requested <= 0 || cell <= 0) return 0;
  return std::clamp(int(std::lround(double(requested) / cell)), 1, 10);
}

}  // namespace

// The font of barcodes' interpretation lines.
const FontRow& interpretation_font() { return kInterpretationFont; }

// The font of that name, or nullptr.
const FontRow* find_font(char name) {
  for (const FontRow& row : kFonts)
    if (row.name == name) return &row;
  return nullptr;
}

// The field's font at its requested height and width, in dots.
TextStyle resolve_font(const FontRow& row, int height, int width, double dots_per_mm) {
  TextStyle style;
  style.row = &row;
  const double scale = dots_per_mm / 8.0;
  if (row.face == Face::Monospace) {
    const int cell_h = std::max(1, int(std::lround(row.cell_height * scale)));
    const int cell_w = std::max(1, int(std::lround(row.cell_width * scale)));
    const int gap = int(std::lround(row.gap * scale));
    int mag_h = magnification(height, cell_h), mag_w = magnification(width, cell_w);
    if (mag_h == 0) mag_h = mag_w == 0 ? 1 : mag_w;
    if (mag_w == 0) mag_w = mag_h;
    style.height = cell_h * mag_h;
    style.width = cell_w * mag_w;
    style.advance = (cell_w + gap) * mag_w;
    return style;
  }
  if (row.cell_height > 0 && height <= 0 && width <= 0) {  // P–V: their own sizes
    height = int(std::lround(row.cell_height * scale));
    width = int(std::lround(row.cell_width * scale));
  }
  if (height <= 0) height = width;
  if (width <= 0) width = height;
  style.height = std::clamp(height, 1, kMaxCharacterDots);
  style.width = std::clamp(width, 1, kMaxCharacterDots);
  return style;
}

struct FontLibrary::Impl {
  FT_Library library = nullptr;
  FT_Face faces[3] = {nullptr, nullptr, nullptr};
  bool tried[3] = {false, false, false};
  // Face, height, width, advance (bitmap fonts size their em by it), code point.
  using Key = std::tuple<int, int, int, int, char32_t>;
  std::map<Key, Glyph> cache;
  std::deque<Key> order;        // the cache's keys, oldest first
  std::size_t cached_bytes = 0;
  std::mutex lock;              // held by each public call

  // Drops the oldest glyphs until one of bytes more fits in the bounds.
  void make_room(std::size_t bytes) {
    while (!order.empty() && (cache.size() >= kMaxCachedGlyphs || cached_bytes + bytes > kMaxCachedBytes)) {
      const auto oldest = cache.find(order.front());
      cached_bytes -= glyph_bytes(oldest->second);
      cache.erase(oldest);
      order.pop_front();
    }
  }

  // The FreeType face, opened at first use; nullptr when missing.
  FT_Face face(Face which) {
    const int index = face_index(which);
    if (!tried[index]) {
      tried[index] = true;
      const std::string path = face_path(which);
      if (library != nullptr && !path.empty()) {
        FT_Face opened = nullptr;
        if (FT_New_Face(library, path.c_str(), 0, &opened) == 0) faces[index] = opened;
      }
    }
    return faces[index];
  }
};

FontLibrary::FontLibrary() : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) impl_->library = nullptr;
}

FontLibrary::~FontLibrary() {
  for (FT_Face face : impl_->faces)
    if (face != nullptr) FT_Done_Face(face);
  if (impl_->library != nullptr) FT_Done_FreeType(impl_->library);
}

// The font file of a face: the first of its fixed Debian paths that exists.
std::string FontLibrary::face_path(Face face) {
  for (const char* path : face_row(face).paths)
    if (path != nullptr && access(path, R_OK) == 0) return path;
  return "";
}

// Whether the face could be opened.
bool FontLibrary::has_face(Face face) {
  const std::lock_guard<std::mutex> held(impl_->lock);
  return impl_->face(face) != nullptr;
}

// Dots from the top of the line's box to its baseline.
int FontLibrary::ascent(const TextStyle& style) const {
  return int(std::lround(style.height * face_row(style.row->face).baseline));
}

// The glyph of a code point in the style, rendered and thresholded once.
const Glyph* FontLibrary::glyph(const TextStyle& style, char32_t code) {
  if (style.row->upper_only && code < 0x10000) code = char32_t(std::towupper(wint_t(code)));
  // Font 0's hyphen is an en dash in an advance of almost an em (so the
  // reference pictures draw it: "10-008" spans as "10 – 008").
  const bool hyphen = code == U'-' && style.row->face == Face::Scalable;
  const auto key = Impl::Key(int(style.row->face), style.height, style.width, style.advance, code);
  auto found = impl_->cache.find(key);
  if (found != impl_->cache.end()) return &found->second;
  FT_Face face = impl_->face(style.row->face);
  if (face == nullptr) return nullptr;
  const FaceRow& row = face_row(style.row->face);
  const bool mono = style.row->face == Face::Monospace;
  const double em_y = style.height * row.em_per_height;
  const double em_x = mono ? style.advance * row.em_per_width : style.width * row.em_per_width;
  Glyph glyph;
  FT_Set_Char_Size(face, FT_F26Dot6(std::lround(em_x * 64)), FT_F26Dot6(std::lround(em_y * 64)), 72, 72);
  FT_UInt index = FT_Get_Char_Index(face, FT_ULong(hyphen ? char32_t(0x2013) : code));
  if (index == 0) index = FT_Get_Char_Index(face, '?');
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) == 0 &&
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bits = face->glyph->bitmap;
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    glyph.width = int(bits.width);
    glyph.rows = int(bits.rows);
    glyph.advance = int(std::lround(face->glyph->advance.x / 64.0));
    for (int y = 0; y < glyph.rows; ++y) {
      const unsigned char* coverage = bits.buffer + y * bits.pitch;
      for (int x = 0; x < glyph.width;) {
        if (coverage[x] < 128) { ++x; continue; }
        const int first = x;
        while (x < glyph.width && coverage[x] >= 128) ++x;
        glyph.runs.push_back(GlyphRun{y, first, x - first});
      }
    }
  }
  if (hyphen) {
    const int advance = int(std::lround(em_x * kHyphenAdvance));
    glyph.left += (advance - glyph.advance) / 2;
    glyph.advance = advance;
  }
  if (mono) glyph.advance = style.advance;  // a bitmap font: every character its cell and gap
  const std::size_t bytes = glyph_bytes(glyph);
  impl_->make_room(bytes);  // callers use a glyph before they ask for the next
  impl_->cached_bytes += bytes;
  impl_->order.push_back(key);
  return &impl_->cache.emplace(key, std::move(glyph)).first->second;
}

// The process's font library (made once, even when threads ask at once).
FontLibrary& shared_fonts() {
  static FontLibrary fonts;
  return fonts;
}

// Width of a line of text in dots.
int FontLibrary::measure(const TextStyle& style, const std::u32string& text) {
  const std::lock_guard<std::mutex> held(impl_->lock);
  long long width = 0;
  for (char32_t code : text)
    if (const Glyph* g = glyph(style, code)) width += g->advance;
  return int(std::min<long long>(width, kMaxBitmapSide));
}

// Paints the line into target, its pen starting at x on the baseline, clipped.
void FontLibrary::paint_line(Bitmap& target, const TextStyle& style, const std::u32string& text, int x, int baseline) {
  const std::lock_guard<std::mutex> held(impl_->lock);
  long long pen = x;
  for (char32_t code : text) {
    if (pen >= target.width) break;
    const Glyph* g = glyph(style, code);
    if (g == nullptr) continue;
    for (const GlyphRun& run : g->runs)
      paint_rect(target, int(pen) + g->left + run.column, baseline - g->top + run.row, run.length, 1, Ink::Black);
    pen += g->advance;
  }
}

}  // namespace label
