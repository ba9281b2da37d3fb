// The ZPL stream as commands: prefix, name and parameter text of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace label {

// One command as the stream spells it, whatever its prefix characters are
// (^CC, ^CT): prefix '^' or '~', name upper case ("FO", "A" for ^A fonts).
struct Command {
  std::size_t offset = 0;   // its prefix character
  char prefix = '^';
  std::string name;
  std::string params;       // up to the next command, line breaks removed (binary data kept whole)
  char delimiter = ',';     // ^CD at the time
};

// Splits a stream into commands; text outside commands is skipped.
std::vector<Command> scan_commands(const std::uint8_t* data, std::size_t size);

}  // namespace label
