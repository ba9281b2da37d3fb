// Pieces shared by the ZPL and TSPL readers: the problem list and the
// strict reading of numbers in command parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "label_reader.h"

namespace preview {

// Problems found so far. A problem whose label is 0 is numbered later by
// the label its offset falls in. The list stops growing at a fixed size.
struct ProblemList {
  std::vector<Problem> items;
  void add(size_t offset, std::string message, int label = 0);
};

// Largest graphic the readers accept, in bytes of bitmap.
constexpr uint64_t kMaxGraphicBytes = kDefaultMaxGraphicBytes;
// Largest label side, in dots.
constexpr int64_t kMaxLabelDots = 32000;

// A whole decimal integer ("-" allowed) within lo..hi, or false.
bool parse_integer(std::string_view text, int64_t lo, int64_t hi, int64_t& value);

// A decimal number such as 4, -2 or 0.120, or false.
bool parse_decimal(std::string_view text, double& value);

// The text split at every separator.
std::vector<std::string_view> split_fields(std::string_view text, char separator);

// "1 byte", "2 bytes".
std::string byte_count(uint64_t count);

// Printable form of outside text for a message: control and non-ASCII
// bytes as \xNN, cut to a few dozen characters.
std::string quoted(std::string_view text);

// Labels of a ZPL stream; problems go to list, host commands to hosts;
// graphics larger than maxGraphicBytes are refused, not decoded.
std::vector<Label> read_zpl(const uint8_t* data, size_t size, ProblemList& list, std::vector<HostCommand>& hosts,
                            uint64_t maxGraphicBytes);

// Labels of a TSPL stream; problems go to list, host commands to hosts;
// graphics larger than maxGraphicBytes are refused, not decoded.
std::vector<Label> read_tspl(const uint8_t* data, size_t size, ProblemList& list, std::vector<HostCommand>& hosts,
                             uint64_t maxGraphicBytes);

}  // namespace preview
