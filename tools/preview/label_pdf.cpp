// Every drawn label at its true size in one PDF, through cairo.
#include "label_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdint>
#include <memory>

namespace preview {

namespace {

struct SurfaceCloser {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextCloser {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using Context = std::unique_ptr<cairo_t, ContextCloser>;

// The bitmap as a cairo A1 mask: cairo packs 32 dots a word, the first
// dot in the word's lowest bit on a little-endian machine, highest on a big-endian one.
Surface mask_of(const label::Bitmap& bitmap) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_A1, bitmap.width, bitmap.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < bitmap.height; ++y) {
    auto* words = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
    for (int x = 0; x < bitmap.width; ++x) {
      if (!label::dot_at(bitmap, x, y)) continue;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      words[x / 32] |= std::uint32_t(1) << (31 - x % 32);
#else
      words[x / 32] |= std::uint32_t(1) << (x % 32);
#endif
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

}  // namespace

// Writes the bitmaps as the pages of one PDF, each at its true size.
bool write_pdf(const std::string& path, const std::vector<const label::Bitmap*>& pages, double dots_per_mm) {
  if (pages.empty() || dots_per_mm <= 0) return false;
  const double points_per_dot = 72.0 / 25.4 / dots_per_mm;
  Surface pdf(cairo_pdf_surface_create(path.c_str(), pages[0]->width * points_per_dot, pages[0]->height * points_per_dot));
  if (cairo_surface_status(pdf.get()) != CAIRO_STATUS_SUCCESS) return false;
  Context context(cairo_create(pdf.get()));
  for (const label::Bitmap* page : pages) {
    cairo_pdf_surface_set_size(pdf.get(), page->width * points_per_dot, page->height * points_per_dot);
    Surface mask = mask_of(*page);
    if (!mask) return false;
    cairo_save(context.get());
    cairo_scale(context.get(), points_per_dot, points_per_dot);
    cairo_set_source_rgb(context.get(), 0, 0, 0);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask.get());
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_mask(context.get(), pattern);
    cairo_pattern_destroy(pattern);
    cairo_restore(context.get());
    cairo_show_page(context.get());
  }
  context.reset();
  cairo_surface_finish(pdf.get());
  return cairo_surface_status(pdf.get()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace preview
