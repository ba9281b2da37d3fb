// Fuzzes the label preview reader with arbitrary printer streams, and what
// is drawn from the labels it reads.
#include <cstddef>
#include <cstdint>

#include "label_reader.h"

namespace {

// Largest picture a label may ask to be drawn at, in bytes.
constexpr uint64_t kMaxImageBytes = uint64_t{64} << 20;

// Draws and describes one label the way the preview tool would.
void show(const preview::Label& label) {
  (void)preview::summary_line(label);
  (void)preview::render_bitmap(label);
  const uint64_t width = label.widthDots > 0 ? uint64_t(label.widthDots) : 0;
  const uint64_t height = label.heightDots > 0 ? uint64_t(label.heightDots) : 0;
  if ((width + 7) / 8 * height <= kMaxImageBytes) (void)preview::render_label(label);
}

}  // namespace

// One printer stream through the reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const preview::StreamReport report = preview::read_label_stream(data, size);
  for (const preview::Label& label : report.labels) show(label);
  return 0;
}
