// The page loop: every raster page of the job becomes one label.
#pragma once

#include <cups/cups.h>

#include "frame/output_sink.h"
#include "frame/print_doc.h"
#include "frame/profile.h"

// Reads every page of the raster stream on file and has the profile's page
// writer write it to out. Stops at the end of the stream, at a header with
// no rows or no bytes per line, or at a page that cannot be held in memory.
int print_bitmap(const print_doc& doc, cups_file_t* file, const FilterProfile& profile, OutputSink& out);

// Makes the page bitmap from the gray page, once.
void make_page_bitmap(PageImage& page);

// Page sizes, in 64-bit arithmetic from the header's 32-bit fields.
struct PageGeometry {
  uint64_t bytesPerRow;
  uint64_t grayStride;  // bytesPerRow * 8
  uint64_t graySize;    // grayStride * rows, when it fits
  bool fits;            // the gray page stays below 2^31 bytes
};

// The sizes of a page whose bitmap is basis samples wide.
PageGeometry page_geometry(uint32_t basis, uint32_t rows);
