// Splits what a host sends into print data and status queries.
#include "sim_stream.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace printer_sim {
namespace {

constexpr size_t kLineKept = 200;                          // enough for any BITMAP header
constexpr unsigned long long kMaxBitmapBytes = 1ull << 30;  // larger counts are not BITMAP data

// The comma-separated numbers of "BITMAP x,y,w,h,mode,[length,]" read so far.
std::vector<long long> bitmap_fields(const std::string& line) {
  std::vector<long long> fields;
  size_t at = 7;  // after "BITMAP "
  for (size_t comma = line.find(',', at); comma != std::string::npos; comma = line.find(',', at)) {
    fields.push_back(std::strtoll(line.c_str() + at, nullptr, 10));
    at = comma + 1;
  }
  return fields;
}

}  // namespace

unsigned StreamSplitter::take(const char* bytes, size_t length, std::string& data, std::string* kinds) {
  unsigned queries = 0;
  for (size_t i = 0; i < length; ++i) {
    const char query = language_ == Language::Zpl ? take_zpl_byte(bytes[i], data) : take_tspl_byte(bytes[i], data);
    if (query == 0) continue;
    ++queries;
    if (kinds != nullptr) *kinds += query;
  }
  return queries;
}

// "~HS" and "~HI" (either case) are queries; anything else is print data.
char StreamSplitter::take_zpl_byte(char byte, std::string& data) {
  const char upper = char(std::toupper(static_cast<unsigned char>(byte)));
  if ((pending_.empty() && byte == '~') || (pending_ == "~" && upper == 'H')) {
    pending_ += upper;
    return 0;
  }
  if (pending_ == "~H" && (upper == 'S' || upper == 'I')) {
    pending_.clear();
    return upper;
  }
  if (!pending_.empty()) {
    data += pending_;
    pending_.clear();
    return take_zpl_byte(byte, data);
  }
  data += byte;
  return 0;
}

// ESC ! ? and ~!T outside BITMAP data are queries; anything else is print data.
char StreamSplitter::take_tspl_byte(char byte, std::string& data) {
  if (payloadLeft_ > 0) {
    data += byte;
    --payloadLeft_;
    return 0;
  }
  if ((pending_.empty() && (byte == '\x1b' || byte == '~')) ||
      ((pending_ == "\x1b" || pending_ == "~") && byte == '!')) {
    pending_ += byte;
    return 0;
  }
  if (pending_ == "\x1b!" && byte == '?') {
    pending_.clear();
    return 'S';
  }
  if (pending_ == "~!" && byte == 'T') {
    pending_.clear();
    return 'I';
  }
  if (!pending_.empty()) {
    const std::string held = pending_;
    pending_.clear();
    for (char heldByte : held) {
      data += heldByte;
      note_tspl_line_byte(heldByte);
    }
    return take_tspl_byte(byte, data);
  }
  data += byte;
  note_tspl_line_byte(byte);
  return 0;
}

// Follows command lines to find where BITMAP data start and how long they are.
void StreamSplitter::note_tspl_line_byte(char byte) {
  if (byte == '\n') {
    line_.clear();
    return;
  }
  if (line_.size() < kLineKept) line_ += byte;
  if (line_.compare(0, 7, "BITMAP ") != 0 || byte != ',') return;
  const std::vector<long long> fields = bitmap_fields(line_);
  const bool rawDone = fields.size() == 5 && fields[4] == 0;
  const bool zlibDone = fields.size() == 6 && fields[4] == 3;
  if (!rawDone && !zlibDone) return;
  const bool sane = fields[2] > 0 && fields[2] < (1 << 20) && fields[3] > 0 && fields[3] < (1 << 20);
  const long long count = rawDone ? (sane ? fields[2] * fields[3] : 0) : fields[5];
  if (count > 0 && (unsigned long long)count <= kMaxBitmapBytes) payloadLeft_ = (unsigned long long)count;
  line_.clear();
}

}  // namespace printer_sim
