// PNG and JPEG documents: checked, decoded row by row and laid on the label.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>

#include "app/jobs/gray_page.h"
#include "app/jobs/image_decode.h"

namespace app {

// The largest image taken: the largest label (4.09 x 39 in) at 600 dpi,
// which any image drawn for a label printer fits; an image beyond it is
// refused before any pixel is decoded.
constexpr uint32_t kMaxImageSide = 39 * 600;
constexpr uint64_t kMaxImagePixels = uint64_t(4.09 * 600) * kMaxImageSide;

// The print-scaling choices (PWG 5100.13) once "auto" and "auto-fit" are
// decided for the image at hand.
enum class Scaling { Fit, Fill, None };

// Where an image lands on a label: turned by quarter turns counter-clockwise
// (0 portrait, 1 landscape, 2 reverse portrait, 3 reverse landscape), then
// scaled to width x length dots with its top-left corner at (x, y), which
// lie outside the label when it is cropped.
struct ImagePlacement {
  int quarterTurns = 0;
  int64_t x = 0;
  int64_t y = 0;
  uint32_t width = 0;
  uint32_t length = 0;
};

// What the job asks for and what the label and the image are.
struct PlacementRequest {
  uint32_t labelWidth;    // dots
  uint32_t labelLength;   // dots
  uint32_t marginLeft, marginTop, marginRight, marginBottom;  // dots
  uint32_t resolution;    // dots per inch
  uint32_t imageWidth;    // pixels
  uint32_t imageHeight;
  double xPpi, yPpi;      // the image's pixels per inch, 0 when unknown
  pappl_scaling_t scaling;
  int quarterTurns;       // -1: the job names no orientation
};

// PWG 5100.13's print-scaling and orientation-requested for one image.
ImagePlacement place_image(const PlacementRequest& request);

// Refuses (reason and message set), before decoding, an image far beyond any label.
bool image_fits(pappl_job_t* job, const ImageInfo& info);

// The placement request of the job's label (its print options) and an image.
PlacementRequest placement_request(pappl_job_t* job, const pappl_pr_options_t& options, const ImageInfo& info);

// Decodes every row onto the label page as placed; a cancel is seen every
// 64 rows, and whenever the decoder's stop check says so (true, the rest
// unread). False when the decoder fails: a damaged image (format error) or
// one beyond the decoding bounds (unprintable), reason and message set; or
// stopped by its stop check for the server stopping (nothing set: the
// caller tells).
bool lay_image(pappl_job_t* job, ImageDecoder& decoder, const ImagePlacement& placement, GrayPage& page);

// How lay_image writes the page's rows: whole rows from top to bottom for an
// upright picture; bottom to top (upside down) or a column at a time (turned)
// otherwise.
inline RowOrder rows_laid(const ImagePlacement& placement) {
  return placement.quarterTurns == 0 ? RowOrder::kWhole : RowOrder::kAnyOrder;
}

// PAPPL's MIME filter for image/png and image/jpeg on both languages.
bool print_image(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace app
