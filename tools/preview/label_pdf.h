// Every drawn label at its true size in one PDF, through cairo.
#pragma once

#include <string>
#include <vector>

#include "label/bitmap.h"

namespace preview {

// Writes the bitmaps as the pages of one PDF, each at dots_per_mm. False on any failure.
bool write_pdf(const std::string& path, const std::vector<const label::Bitmap*>& pages, double dots_per_mm);

}  // namespace preview
