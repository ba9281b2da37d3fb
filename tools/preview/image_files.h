// Writing 1-bit pictures to files: PNG through libpng, or binary PBM.
#pragma once

#include <string>

#include "label_reader.h"

namespace preview {

// Writes a 1-bit grayscale PNG, black dots on white. False on any failure.
bool write_png(const std::string& path, const Image& image);

// Writes a binary PBM (P4, 1 = black). False on any failure.
bool write_pbm(const std::string& path, const Image& image);

}  // namespace preview
