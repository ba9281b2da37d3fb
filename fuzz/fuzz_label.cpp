// Fuzzes the ZPL interpreter: arbitrary streams drawn on a small label, so
// that every command's sizes and counts are checked before they are used.
#include <cstddef>
#include <cstdint>

#include "label/interpreter.h"

// One printer stream through the interpreter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  label::RenderOptions options;
  options.dots_per_mm = 8;
  options.max_pictures_per_label = 3;
  (void)label::render_zpl(data, size, options);
  return 0;
}
