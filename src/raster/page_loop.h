// The page loop: every raster page of the job becomes one label.
#pragma once

#include <cups/cups.h>

#include "frame/output_sink.h"
#include "frame/print_doc.h"
#include "frame/profile.h"

// How the page loop ended.
enum class LoopEnd {
  Printed,       // the stream ran out after at least one label
  Cancelled,     // SIGTERM came: the labels begun are whole, no more follow
  NotRaster,     // the input holds no CUPS raster stream (empty, or other data)
  NoPages,       // the stream's first header ended the job
  PageTooLarge,  // a page's bitmap would pass kMaxBitmapBytes
  NoMemory,      // a page's buffers could not be allocated
  WriteFailed,   // standard output (the printer) took no more bytes
};

// True when the job must be reported as failed (exit status 1): every end
// that wrote an "ERROR:" line.
bool job_failed(LoopEnd end);

// Reads every page of the raster stream on file and has the profile's page
// writer write it to out, holding SIGTERM off while a label is written.
// Stops at the end of the stream, at a header with no rows or no bytes per
// line, at a page that cannot be printed, at a failed write or when the job
// is cancelled. Every end but Printed and Cancelled writes one "ERROR:"
// line on standard error.
LoopEnd print_bitmap(const print_doc& doc, cups_file_t* file, const FilterProfile& profile, OutputSink& out);

// Makes the page bitmap from the gray page, once.
void make_page_bitmap(PageImage& page);

// The largest 1-bit page bitmap printed, in bytes. The largest label of the
// PPDs (4.09 x 39 in, 830 x 7917 dots) needs about 0.8 MiB; a page beyond
// this is a damaged or hostile header, refused before anything is allocated.
constexpr uint64_t kMaxBitmapBytes = uint64_t{16} << 20;

// Page sizes, in 64-bit arithmetic from the header's 32-bit fields.
struct PageGeometry {
  uint64_t bytesPerRow;
  uint64_t grayStride;  // bytesPerRow * 8
  uint64_t bitmapSize;  // bytesPerRow * rows
  uint64_t graySize;    // grayStride * rows
  bool fits;            // bitmapSize stays within kMaxBitmapBytes
};

// The sizes of a page whose bitmap is basis samples wide.
PageGeometry page_geometry(uint32_t basis, uint32_t rows);
