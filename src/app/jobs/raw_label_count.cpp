// How many labels a document in the printer's own language prints.
#include "app/jobs/raw_label_count.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

// The most a count may reach: ^PQ takes up to 99,999,999, a document holds
// many formats; far below int64_t's end however they add up. A number read
// is held to kMaxNumber, so that a product of two cannot overflow.
constexpr int64_t kMaxCount = int64_t(1) << 40;
constexpr int64_t kMaxNumber = 1000000000;

// ZPL commands that put something on the label: field data, graphic boxes,
// circles, lines, ellipses, fields of graphic data and symbols, stored
// graphics and images recalled, a stored format recalled.
constexpr const char* kPlacingCommands[] = {"FD", "FV", "GB", "GC", "GD", "GE", "GF", "GS", "XG", "IM", "XF"};

// A number at the start of text (digits only), or fallback when there is none.
int64_t leading_number(const char* text, int64_t fallback) {
  if (!std::isdigit(static_cast<unsigned char>(*text))) return fallback;
  return std::min<int64_t>(std::strtoll(text, nullptr, 10), kMaxNumber);
}

}  // namespace

void RawLabelCounter::feed(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (language_ == StatusLanguage::Zpl) {
      zpl_byte(data[i]);
    } else if (skip_ > 0) {  // TSPL BITMAP data: binary, any byte
      const size_t n = size_t(std::min<uint64_t>(skip_, size - i));
      skip_ -= n;
      i += n - 1;
    } else {
      tspl_byte(data[i]);
    }
  }
}

// A command is its prefix and two letters; ^PQ's parameters run to the next
// prefix (the ^XZ that ends its format at the latest).
void RawLabelCounter::zpl_byte(uint8_t byte) {
  if (byte == caret_ || byte == tilde_) {
    if (inCommand_ && std::strncmp(command_, "^PQ", 3) == 0) {
      // ^PQq,p,r,o: q labels in all (1 to 99,999,999; 1 when missing or 0).
      quantity_ = std::max<int64_t>(1, leading_number(command_ + 3, 1));
    }
    inCommand_ = true;
    command_[0] = char(byte == caret_ ? '^' : '~');
    commandLength_ = 1;
    command_[1] = '\0';
    return;
  }
  if (!inCommand_ || commandLength_ >= sizeof command_ - 1) return;
  const bool letter = commandLength_ < 3;
  command_[commandLength_] = letter ? char(std::toupper(byte)) : char(byte);
  command_[++commandLength_] = '\0';
  if (commandLength_ == 3 && std::strcmp(command_ + 1, "PQ") != 0 && std::strcmp(command_ + 1, "CC") != 0 &&
      std::strcmp(command_ + 1, "CT") != 0)
    zpl_command();
  else if (commandLength_ == 4 && std::strncmp(command_ + 1, "CC", 2) == 0)
    caret_ = uint8_t(command_[3]), inCommand_ = false;  // ^CCx and ~CCx: x is the new caret
  else if (commandLength_ == 4 && std::strncmp(command_ + 1, "CT", 2) == 0)
    tilde_ = uint8_t(command_[3]), inCommand_ = false;  // ^CTx and ~CTx: the new tilde
}

// A command named by its two letters (other than ^PQ, ^CC, ^CT).
void RawLabelCounter::zpl_command() {
  inCommand_ = false;
  if (command_[0] != '^') return;
  const char* name = command_ + 1;
  if (std::strcmp(name, "XA") == 0) {
    inFormat_ = true;
    formatPlaces_ = formatStores_ = false;
    quantity_ = 1;
  } else if (std::strcmp(name, "XZ") == 0) {
    if (inFormat_ && formatPlaces_ && !formatStores_) labels_ = std::min(labels_ + quantity_, kMaxCount);
    inFormat_ = false;
  } else if (std::strcmp(name, "DF") == 0) {
    formatStores_ = true;  // a format stored on the printer, printed later by ^XF
  } else {
    for (const char* placing : kPlacingCommands)
      if (std::strcmp(name, placing) == 0) formatPlaces_ = true;
  }
}

// TSPL commands are lines; only their beginning matters here.
void RawLabelCounter::tspl_byte(uint8_t byte) {
  if (byte == '\n' || byte == '\r') {
    tspl_line();
    lineLength_ = 0;
    return;
  }
  if (lineLength_ < sizeof line_ - 1) {
    line_[lineLength_++] = char(byte);
    line_[lineLength_] = '\0';
  }
  // BITMAP x,y,width,height,mode,data: width bytes by height rows follow the
  // fifth comma, any bytes, line ends among them.
  if (byte == ',' && lineLength_ < sizeof line_ - 1 && std::strncmp(line_, "BITMAP ", 7) == 0 &&
      std::count(line_, line_ + lineLength_, ',') == 5) {
    long long x = 0, y = 0, width = 0, height = 0, mode = 0;
    if (std::sscanf(line_ + 7, "%lld,%lld,%lld,%lld,%lld,", &x, &y, &width, &height, &mode) == 5 && width > 0 &&
        height > 0 && width < 100000 && height < 1000000)
      skip_ = uint64_t(width) * uint64_t(height);
    lineLength_ = sizeof line_ - 1;  // the rest of the line is data
  }
}

// PRINT m[,n]: m label sets, each of n copies (1 when not given).
void RawLabelCounter::tspl_line() {
  const char* text = line_;
  if (lineLength_ == 0 || lineLength_ >= sizeof line_ - 1) return;
  while (*text == ' ' || *text == '\t') ++text;
  if (strncasecmp(text, "PRINT", 5) != 0 || (text[5] != ' ' && text[5] != '\0')) return;
  text += 5;
  while (*text == ' ') ++text;
  const int64_t sets = leading_number(text, 1);
  const char* comma = std::strchr(text, ',');
  const int64_t copies = comma != nullptr ? leading_number(comma + 1 + std::strspn(comma + 1, " "), 1) : 1;
  labels_ = std::min(labels_ + std::min(sets * copies, kMaxCount), kMaxCount);
}

}  // namespace app
