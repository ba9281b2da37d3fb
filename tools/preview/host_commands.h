// Host commands: what a host sends a label printer besides labels, such as
// status queries, which the printer answers (or acts on) at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "label_reader.h"

namespace preview {

// One host command the readers know: its language, its bytes as sent, how
// it is shown, what it does, and whether it resets the printer (which drops
// a label being received).
struct HostCommandRow {
  Language language;
  const char* bytes;
  const char* shown;
  const char* meaning;
  bool resets;
};

// The host command at at, or nullptr. A ZPL command must end where its
// parameters end (before "^", "~", CR, LF or the end); its name may be in
// either case. A TSPL command is its exact bytes.
const HostCommandRow* host_command_at(const uint8_t* data, size_t size, size_t at, size_t& length);

// The command as the report lists it.
HostCommand host_command(const HostCommandRow& row, size_t offset, size_t length);

}  // namespace preview
