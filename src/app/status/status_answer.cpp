// The printers' status answers, read strictly: anything else is no answer.
#include "app/status/status_answer.h"

#include <vector>

namespace app {
namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';
constexpr size_t kHostStatusLines = 3;
constexpr size_t kMaxHostStatusBytes = 256;  // three lines are about 80 bytes

// ~HS: the field counts of its three lines, from the ZPL programming guide.
constexpr size_t kFieldsPerLine[kHostStatusLines] = {12, 11, 2};

// Splits ~HS bytes into the text of its framed lines (STX text ETX CR LF).
// Returns the number of whole lines, or -1 when the framing is broken.
int framed_lines(std::string_view bytes, std::vector<std::string_view>& lines) {
  lines.clear();
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] != kStx) return -1;
    const size_t etx = bytes.find(kEtx, at + 1);
    const size_t textEnd = etx == std::string_view::npos ? bytes.size() : etx;
    const std::string_view text = bytes.substr(at + 1, textEnd - at - 1);
    for (char c : text) {
      if (c < ' ' || c > '~') return -1;  // only printable text inside a frame
    }
    if (etx == std::string_view::npos) break;  // line not finished yet
    const std::string_view tail = bytes.substr(etx + 1, 2);
    if (tail != std::string_view("\r\n").substr(0, tail.size())) return -1;
    if (tail.size() < 2) break;
    lines.push_back(text);
    at = etx + 3;
  }
  return int(lines.size());
}

// Splits a line into its comma-separated fields; false unless all are digits.
bool digit_fields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    const std::string_view field = line.substr(start, comma == std::string_view::npos ? line.npos : comma - start);
    if (field.empty()) return false;
    for (char c : field) {
      if (c < '0' || c > '9') return false;
    }
    fields.push_back(field);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// Reads a one-digit flag; false unless it is "0" or "1".
bool read_flag(std::string_view field, bool& flag) {
  if (field != "0" && field != "1") return false;
  flag = field == "1";
  return true;
}

// ~HS line 1 "aaa,b,c,dddd,eee,f,g,h,iii,j,k,l" and line 2
// "mmm,n,o,p,q,r,s,t,uuuuuuuu,v,www"; line 3 "xxxx,y" is only checked.
bool parse_host_status(std::string_view bytes, PrinterCondition& condition) {
  std::vector<std::string_view> lines;
  if (framed_lines(bytes, lines) != int(kHostStatusLines)) return false;
  std::vector<std::string_view> fields[kHostStatusLines];
  for (size_t i = 0; i < kHostStatusLines; ++i) {
    if (!digit_fields(lines[i], fields[i]) || fields[i].size() != kFieldsPerLine[i]) return false;
  }
  PrinterCondition read;
  const bool flagsRead = read_flag(fields[0][1], read.paperOut) && read_flag(fields[0][2], read.paused) &&
                         read_flag(fields[0][10], read.underTemperature) &&
                         read_flag(fields[0][11], read.overTemperature) && read_flag(fields[1][2], read.headOpen) &&
                         read_flag(fields[1][3], read.ribbonOut);
  if (!flagsRead) return false;
  condition = read;
  return true;
}

// <ESC>!? bits: 0x01 head open, 0x02 paper jam, 0x04 out of paper, 0x08 out
// of ribbon, 0x10 pause, 0x20 printing, 0x40 cover open (models with a cover
// sensor), 0x80 other error.
PrinterCondition tspl_condition(unsigned char bits) {
  PrinterCondition condition;
  condition.headOpen = bits & 0x01;
  condition.jam = bits & 0x02;
  condition.paperOut = bits & 0x04;
  condition.ribbonOut = bits & 0x08;
  condition.paused = bits & 0x10;
  condition.printing = bits & 0x20;
  condition.coverOpen = bits & 0x40;
  condition.otherError = bits & 0x80;
  return condition;
}

}  // namespace

std::string status_query(StatusLanguage language) {
  return language == StatusLanguage::Zpl ? "~HS" : "\x1b!?";
}

AnswerProgress answer_progress(StatusLanguage language, std::string_view bytes) {
  if (language == StatusLanguage::Tspl) {
    if (bytes.empty()) return AnswerProgress::NeedMore;
    return bytes.size() == 1 ? AnswerProgress::Complete : AnswerProgress::Invalid;
  }
  if (bytes.size() > kMaxHostStatusBytes) return AnswerProgress::Invalid;
  std::vector<std::string_view> lines;
  const int whole = framed_lines(bytes, lines);
  if (whole < 0) return AnswerProgress::Invalid;
  if (size_t(whole) < kHostStatusLines) return AnswerProgress::NeedMore;
  if (size_t(whole) > kHostStatusLines) return AnswerProgress::Invalid;
  // Three lines and not a byte more.
  const size_t used = [&] {
    size_t length = 0;
    for (std::string_view line : lines) length += line.size() + 4;
    return length;
  }();
  return used == bytes.size() ? AnswerProgress::Complete : AnswerProgress::Invalid;
}

bool parse_status_answer(StatusLanguage language, std::string_view bytes, PrinterCondition& condition) {
  if (answer_progress(language, bytes) != AnswerProgress::Complete) return false;
  if (language == StatusLanguage::Tspl) {
    condition = tspl_condition(static_cast<unsigned char>(bytes[0]));
    return true;
  }
  return parse_host_status(bytes, condition);
}

}  // namespace app
