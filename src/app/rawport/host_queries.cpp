// The host queries of a raw port, split from the print data and answered.
#include "app/rawport/host_queries.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace app {

namespace {

// One query as the printer reads it: its bytes (letters in upper case; a
// ZPL printer reads ~ commands in either case).
struct QueryBytes {
  StatusLanguage language;
  const char* bytes;
  HostQuery query;
};

const QueryBytes kQueries[] = {
    {StatusLanguage::Zpl, "~HS", HostQuery::HostStatus},
    {StatusLanguage::Zpl, "~HQES", HostQuery::ErrorStatus},
    {StatusLanguage::Zpl, "~HI", HostQuery::Identification},
    {StatusLanguage::Tspl, "\x1b!?", HostQuery::TsplStatus},
};

constexpr size_t kLineKept = 200;                          // enough for any BITMAP header
constexpr unsigned long long kMaxBitmapBytes = 1ull << 30;  // larger counts are not BITMAP data

// The bytes in upper case.
std::string upper(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The query the bytes are (None), or whether they may still become one.
HostQuery match_query(StatusLanguage language, std::string_view held, bool& prefix) {
  const std::string key = upper(held);
  prefix = false;
  for (const QueryBytes& known : kQueries) {
    if (known.language != language) continue;
    const std::string_view bytes(known.bytes);
    if (key == bytes) return known.query;
    if (bytes.compare(0, key.size(), key) == 0) prefix = true;
  }
  return HostQuery::None;
}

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

// The line without the blanks and CR around it.
std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Whether a TSPL command line is PRINT.
bool is_print_command(std::string_view line) { return upper(trimmed(line)).compare(0, 5, "PRINT") == 0; }

// One ~HS line: STX, the fields, ETX, CR LF.
std::string framed(const std::string& fields) { return "\x02" + fields + "\x03\r\n"; }

// ~HS: three lines; the flags of the kept status, the rest a ready printer's.
std::string host_status(const HostAnswerFacts& facts) {
  const PrinterCondition& c = facts.condition;
  char line1[96], line2[96];
  // aaa,b,c,dddd,eee,f,g,h,iii,j,k,l: b paper out, c pause, dddd label length
  // in dots, k under temperature, l over temperature.
  std::snprintf(line1, sizeof line1, "030,%d,%d,%04d,000,0,0,0,000,0,%d,%d", c.paperOut, c.paused,
                std::clamp(facts.labelLengthDots, 0, 9999), c.underTemperature, c.overTemperature);
  // mmm,n,o,p,q,r,s,t,uuuuuuuu,v,www: o head up, p ribbon out.
  std::snprintf(line2, sizeof line2, "000,0,%d,%d,0,2,6,0,00000000,1,000", c.headOpen || c.coverOpen, c.ribbonOut);
  return framed(line1) + framed(line2) + framed("1234,0");
}

// ~HQES: the error flags of the kept status (media out 1, ribbon out 2, head
// open 4, print head over temperature 0x1000); no warnings.
std::string error_status(const HostAnswerFacts& facts) {
  const PrinterCondition& c = facts.condition;
  const unsigned flags = (c.paperOut ? 0x1u : 0) | (c.ribbonOut ? 0x2u : 0) | (c.headOpen || c.coverOpen ? 0x4u : 0) |
                         (c.overTemperature ? 0x1000u : 0);
  char text[192];
  std::snprintf(text, sizeof text,
                "\x02\r\nPRINTER STATUS\r\n   ERRORS:         %d 00000000 %08X\r\n"
                "   WARNINGS:       0 00000000 00000000\r\n\x03\r\n",
                flags != 0, flags);
  return text;
}

// ~HI: model, firmware, dots per millimetre, memory.
std::string identification(const HostAnswerFacts& facts) {
  char text[160];
  std::snprintf(text, sizeof text, "\x02%.80s,V1.0,%ld,8192KB\x03\r\n", facts.model,
                std::lround(facts.resolution / 25.4));
  return text;
}

// <ESC>!?: one byte, 0x01 head open, 0x02 jam, 0x04 paper out, 0x08 ribbon
// out, 0x10 paused, 0x20 printing, 0x40 cover open, 0x80 another error.
std::string tspl_status(const HostAnswerFacts& facts) {
  const PrinterCondition& c = facts.condition;
  const unsigned bits = (c.headOpen ? 0x01u : 0) | (c.jam ? 0x02u : 0) | (c.paperOut ? 0x04u : 0) |
                        (c.ribbonOut ? 0x08u : 0) | (c.paused ? 0x10u : 0) | (c.printing ? 0x20u : 0) |
                        (c.coverOpen ? 0x40u : 0) | (c.otherError ? 0x80u : 0);
  return std::string(1, char(bits));
}

}  // namespace

void HostQuerySplitter::take(const char* bytes, size_t length, std::string& data,
                             std::vector<HostQuery>& queries) {
  for (size_t i = 0; i < length; ++i) {
    const HostQuery query = take_byte(bytes[i], data);
    if (query != HostQuery::None) queries.push_back(query);
  }
}

void HostQuerySplitter::finish(std::string& data) {
  const std::string held = pending_;
  pending_.clear();
  for (char byte : held) pass(byte, data);
}

bool HostQuerySplitter::between_labels() const {
  if (language_ == StatusLanguage::Zpl) return !zplLabelOpen_;
  if (payloadLeft_ > 0) return false;
  return trimmed(line_).empty() ? lastCommandPrint_ : is_print_command(line_);
}

// A byte that may start or continue a query; held until it is known.
HostQuery HostQuerySplitter::take_byte(char byte, std::string& data) {
  if (language_ == StatusLanguage::Tspl && payloadLeft_ > 0) {
    pass(byte, data);
    return HostQuery::None;
  }
  // (Most bytes start no query: passed at once.)
  const char starter = language_ == StatusLanguage::Zpl ? '~' : '\x1b';
  if (pending_.empty() && byte != starter) {
    pass(byte, data);
    return HostQuery::None;
  }
  pending_ += byte;
  bool prefix = false;
  const HostQuery query = match_query(language_, pending_, prefix);
  if (query != HostQuery::None) {
    pending_.clear();
    return query;
  }
  if (prefix) return HostQuery::None;
  // Not a query: its first byte is data, the rest is read again (it may
  // start a query itself).
  const std::string held = pending_;
  pending_.clear();
  pass(held[0], data);
  HostQuery found = HostQuery::None;
  for (size_t i = 1; i < held.size(); ++i) {
    const HostQuery again = take_byte(held[i], data);
    if (again != HostQuery::None) found = again;
  }
  return found;
}

// A byte of print data.
void HostQuerySplitter::pass(char byte, std::string& data) {
  data += byte;
  if (language_ == StatusLanguage::Zpl) note_zpl_byte(byte);
  else if (payloadLeft_ > 0) --payloadLeft_;
  else note_tspl_byte(byte);
}

// ^XA opens a label, ^XZ closes it.
void HostQuerySplitter::note_zpl_byte(char byte) {
  const char c = char(std::toupper(static_cast<unsigned char>(byte)));
  if (zplLast_[0] == '^' && zplLast_[1] == 'X' && c == 'A') zplLabelOpen_ = true;
  if (zplLast_[0] == '^' && zplLast_[1] == 'X' && c == 'Z') zplLabelOpen_ = false;
  zplLast_[0] = zplLast_[1];
  zplLast_[1] = c;
}

// Follows command lines: where BITMAP data start and how long they are, and
// whether the last command is PRINT.
void HostQuerySplitter::note_tspl_byte(char byte) {
  if (byte == '\n') {
    if (!trimmed(line_).empty()) lastCommandPrint_ = is_print_command(line_);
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
  lastCommandPrint_ = false;
  line_.clear();
}

std::string host_query_answer(HostQuery query, const HostAnswerFacts& facts) {
  if (facts.offline) return "";  // a printer that is off answers nothing
  switch (query) {
    case HostQuery::HostStatus: return host_status(facts);
    case HostQuery::ErrorStatus: return error_status(facts);
    case HostQuery::Identification: return identification(facts);
    case HostQuery::TsplStatus: return tspl_status(facts);
    case HostQuery::None: break;
  }
  return "";
}

}  // namespace app
