// Problem list and strict number reading for both readers.
#include "reader_parts.h"

#include <cstdio>

namespace preview {

namespace {

// Problems kept per stream; one more entry says that the rest were dropped.
constexpr size_t kMaxProblems = 500;

// Whether text is one or more decimal digits.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Adds a problem, up to the list's limit.
void ProblemList::add(size_t offset, std::string message, int label) {
  if (items.size() > kMaxProblems) return;
  if (items.size() == kMaxProblems) message = "too many problems, the rest are not listed";
  items.push_back(Problem{label, offset, std::move(message)});
}

// A whole decimal integer within lo..hi.
bool parse_integer(std::string_view text, int64_t lo, int64_t hi, int64_t& value) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (!all_digits(text) || text.size() > 12) return false;
  int64_t magnitude = 0;
  for (char c : text) magnitude = magnitude * 10 + (c - '0');
  const int64_t result = negative ? -magnitude : magnitude;
  if (result < lo || result > hi) return false;
  value = result;
  return true;
}

// A decimal number with an optional fraction.
bool parse_decimal(std::string_view text, double& value) {
  const size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  const bool negative = !whole.empty() && whole[0] == '-';
  if (negative) whole.remove_prefix(1);
  if (!all_digits(whole) || whole.size() > 9) return false;
  double result = 0;
  for (char c : whole) result = result * 10 + (c - '0');
  if (point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    if (!all_digits(fraction) || fraction.size() > 9) return false;
    double scale = 0.1;
    for (char c : fraction) {
      result += (c - '0') * scale;
      scale /= 10;
    }
  }
  value = negative ? -result : result;
  return true;
}

// The text split at every separator.
std::vector<std::string_view> split_fields(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t at = text.find(separator);
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return fields;
    text.remove_prefix(at + 1);
  }
}

// "1 byte", "2 bytes".
std::string byte_count(uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// Printable, shortened form of outside text.
std::string quoted(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string shown = "\"";
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      shown += char(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  if (text.size() > kShown) shown += "...";
  return shown + "\"";
}

}  // namespace preview
