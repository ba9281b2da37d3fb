// The ZPL stream as commands.
#include "label/scanner.h"

#include <cctype>
#include <algorithm>
#include <cstdlib>

namespace label {

namespace {

// The prefix and delimiter characters in force (^CC / ~CC, ^CT / ~CT, ^CD / ~CD).
struct Prefixes {
  char caret = '^';
  char tilde = '~';
  char delimiter = ',';
};

// Commands whose parameters are field data: a tilde there is text, only the caret ends them.
bool takes_field_data(const std::string& name) { return name == "FD" || name == "FV" || name == "FX"; }

// Offset just past the count-th delimiter from at, or size.
std::size_t after_delimiters(const std::uint8_t* data, std::size_t size, std::size_t at, int count, char delimiter) {
  for (; at < size && count > 0; ++at)
    if (data[at] == std::uint8_t(delimiter)) --count;
  return at;
}

// The binary byte count of ^GFB / ^GFC (b, its second parameter) or of ~DY
// in B form (t, its fourth), or -1 when the data is text.
long long binary_length(const std::uint8_t* data, std::size_t size, std::size_t at, const std::string& name,
                        char delimiter) {
  std::size_t field = 0;
  if (name == "GF") {
    const char form = at < size ? char(std::toupper(data[at])) : 'A';
    if (form != 'B' && form != 'C') return -1;
    field = after_delimiters(data, size, at, 1, delimiter);
  } else if (name == "DY") {
    const std::size_t format = after_delimiters(data, size, at, 1, delimiter);
    if (format >= size || std::toupper(data[format]) != 'B') return -1;
    field = after_delimiters(data, size, at, 3, delimiter);
  } else {
    return -1;
  }
  long long count = 0;
  for (; field < size && std::isdigit(data[field]) && count < (1LL << 40); ++field) count = count * 10 + (data[field] - '0');
  return count;
}

// Where binary ^GF data cut short ends: at the field's ^FS inside the counted bytes, if any. A stream
// passed through a text-only channel loses the bytes above 0x7F, so its count runs over the commands
// that follow; those are kept, as the reference viewer keeps them. (A true graphic holding "^FS" by
// chance is cut there too: a 1 in 16 million chance per byte.)
std::size_t cut_short_graphic_end(const std::uint8_t* data, std::size_t start, std::size_t end, char caret) {
  for (std::size_t i = start; i + 2 < end; ++i)
    if (data[i] == std::uint8_t(caret) && std::toupper(data[i + 1]) == 'F' && std::toupper(data[i + 2]) == 'S') return i;
  return end;
}

}  // namespace

// Splits a stream into commands; text outside commands is skipped.
std::vector<Command> scan_commands(const std::uint8_t* data, std::size_t size) {
  std::vector<Command> commands;
  commands.reserve(std::size_t(std::count_if(data, data + size, [](std::uint8_t c) { return c == '^' || c == '~'; })) + 1);
  Prefixes prefixes;
  std::size_t at = 0;
  while (at < size) {
    const char c = char(data[at]);
    if (c != prefixes.caret && c != prefixes.tilde) {
      ++at;
      continue;
    }
    if (at + 1 < size && (char(data[at + 1]) == prefixes.caret || char(data[at + 1]) == prefixes.tilde)) {
      ++at;  // a prefix with no name ("^^FT"): the next one starts the command
      continue;
    }
    Command command;
    command.offset = at;
    command.prefix = c == prefixes.caret ? '^' : '~';
    command.delimiter = prefixes.delimiter;
    ++at;
    const bool font = command.prefix == '^' && at < size && std::toupper(data[at]) == 'A';
    const std::size_t name_length = font ? 1 : 2;
    for (std::size_t i = 0; i < name_length && at < size; ++i, ++at) command.name.push_back(char(std::toupper(data[at])));
    if (command.name == "CC" || command.name == "CT" || command.name == "CD") {
      if (at < size) {
        const char chosen = char(data[at++]);
        command.params.assign(1, chosen);
        if (command.name == "CC") prefixes.caret = chosen;
        else if (command.name == "CT") prefixes.tilde = chosen;
        else prefixes.delimiter = chosen;
      }
      commands.push_back(std::move(command));
      continue;
    }
    const long long binary = binary_length(data, size, at, command.name, prefixes.delimiter);
    std::size_t end = at;
    if (binary >= 0) {  // text up to the data, then exactly its bytes
      const int fields = command.name == "GF" ? 4 : 5;
      end = after_delimiters(data, size, at, fields, prefixes.delimiter);
      end = std::size_t(std::min<long long>((long long)size, (long long)end + binary));
      if (command.name == "GF") end = cut_short_graphic_end(data, at, end, prefixes.caret);
      command.params.assign(reinterpret_cast<const char*>(data + at), end - at);
    } else {
      const bool field_data = takes_field_data(command.name);
      while (end < size && char(data[end]) != prefixes.caret && (field_data || char(data[end]) != prefixes.tilde)) ++end;
      command.params.reserve(end - at);
      for (std::size_t i = at; i < end; ++i)
        if (data[i] != '\r' && data[i] != '\n') command.params.push_back(char(data[i]));
    }
    at = end;
    commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace label
