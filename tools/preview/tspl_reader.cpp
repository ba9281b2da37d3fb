// TSPL reading: label blocks from SIZE to PRINT, each with one BITMAP.
// BITMAP data are binary and are read by their counts, never by lines.
#include <algorithm>
#include <cmath>

#include "host_commands.h"
#include "reader_parts.h"
#include "stream_codecs.h"

namespace preview {

namespace {

// The stream and its problem list, as every step below needs them.
struct TsplInput {
  const uint8_t* data;
  size_t size;
  ProblemList& list;
  uint64_t maxGraphicBytes;

  // The bytes from begin to end as text.
  std::string_view text(size_t begin, size_t end) const {
    return std::string_view(reinterpret_cast<const char*>(data + begin), end - begin);
  }
};

// A label block being read.
struct Block {
  Label label;
  bool open = false;
  bool sized = false;
  int32_t referenceX = 0;
  int32_t referenceY = 0;
};

// One text line: its text ends at end, the next line starts at next.
struct Line {
  size_t end;
  size_t next;
};

// Commands this reader knows.
constexpr const char* kKeywords[] = {"SIZE", "GAP", "BLINE", "SPEED", "DENSITY", "DIRECTION", "REFERENCE", "OFFSET",
                                     "SHIFT", "SET", "CLS", "BITMAP", "PRINT"};

// The command word at at: upper-case letters and underscores.
std::string_view keyword_at(const TsplInput& in, size_t at) {
  size_t end = at;
  while (end < in.size && ((in.data[end] >= 'A' && in.data[end] <= 'Z') || in.data[end] == '_')) ++end;
  return in.text(at, end);
}

// Whether a known command starts at at.
bool known_command_at(const TsplInput& in, size_t at) {
  const std::string_view word = keyword_at(in, at);
  const size_t after = at + word.size();
  if (after < in.size && in.data[after] != ' ' && in.data[after] != '\r') return false;
  for (const char* keyword : kKeywords)
    if (word == keyword) return true;
  return false;
}

// The line at at; reports line ends other than CR LF.
Line read_line(const TsplInput& in, size_t at) {
  size_t newline = at;
  while (newline < in.size && in.data[newline] != '\n') ++newline;
  Line line{newline, newline};
  if (newline == in.size) {
    if (newline > at) in.list.add(newline, "last line has no CR LF");
  } else if (newline > at && in.data[newline - 1] == '\r') {
    line = Line{newline - 1, newline + 1};
  } else {
    in.list.add(newline, "line ends in LF without CR");
    line.next = newline + 1;
  }
  for (size_t i = at; i < line.end; ++i)
    if (in.data[i] == '\r') in.list.add(i, "CR not followed by LF");
  return line;
}

// The parameters of a command: the text after its word and one space.
std::string_view parameters(const TsplInput& in, size_t at, std::string_view word, size_t end) {
  size_t begin = at + word.size();
  if (begin < end && in.data[begin] == ' ') ++begin;
  return in.text(std::min(begin, end), end);
}

// Reports a parameter text that is not what the command takes.
void bad_parameters(const TsplInput& in, size_t at, std::string_view word, std::string_view params,
                    const char* what) {
  in.list.add(at, std::string(word) + ": " + quoted(params) + " is not " + what);
}

// "W mm,H mm": the label size in dots at 8 dots per millimetre.
void read_size(const TsplInput& in, size_t at, std::string_view params, Block& block) {
  const auto fields = split_fields(params, ',');
  int32_t dots[2] = {0, 0};
  for (size_t k = 0; fields.size() == 2 && k < 2; ++k) {
    std::string_view field = fields[k];
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    double millimetres = 0;
    if (field.size() < 2 || field.substr(field.size() - 2) != "mm") break;
    field.remove_suffix(2);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (!parse_decimal(field, millimetres) || millimetres * 8 < 1 || millimetres * 8 > kMaxLabelDots) break;
    dots[k] = int32_t(std::lround(millimetres * 8));
  }
  if (dots[0] == 0 || dots[1] == 0) return bad_parameters(in, at, "SIZE", params, "a size W mm,H mm");
  block.label.widthDots = dots[0];
  block.label.heightDots = dots[1];
}

// Whether every field is a decimal number, and there are count of them.
bool decimals(std::string_view params, size_t least, size_t most, double* values) {
  const auto fields = split_fields(params, ',');
  if (fields.size() < least || fields.size() > most) return false;
  for (size_t k = 0; k < fields.size(); ++k)
    if (!parse_decimal(fields[k], values[k])) return false;
  return true;
}

// Whether every field is an integer within lo..hi, and there are least..most of them.
bool integers(std::string_view params, size_t least, size_t most, int64_t lo, int64_t hi, int64_t* values) {
  const auto fields = split_fields(params, ',');
  if (fields.size() < least || fields.size() > most) return false;
  for (size_t k = 0; k < fields.size(); ++k)
    if (!parse_integer(fields[k], lo, hi, values[k])) return false;
  return true;
}

// DIRECTION n[,m]: 1 prints the label turned by 180 degrees; mirroring is not shown.
void read_direction(const TsplInput& in, size_t at, std::string_view params, Label& label) {
  int64_t values[2] = {0, 0};
  if (!integers(params, 1, 2, 0, 1, values)) return bad_parameters(in, at, "DIRECTION", params, "n,m of 0 or 1");
  label.inverted = values[0] == 1;
  if (values[1] == 1) in.list.add(at, "DIRECTION: mirror image is not shown");
}

// PRINT sets[,copies].
void read_print(const TsplInput& in, size_t at, std::string_view params, Label& label) {
  int64_t values[2] = {1, 1};
  if (!integers(params, 1, 2, 0, 999999999, values))
    return bad_parameters(in, at, "PRINT", params, "sets[,copies]");
  label.copies = values[0] * values[1];
}

// Applies one command line other than SIZE and BITMAP.
void apply_line(const TsplInput& in, size_t at, std::string_view word, std::string_view params, Block& block) {
  Label& label = block.label;
  double numbers[2] = {0, 0};
  int64_t values[2] = {0, 0};
  if (word == "GAP") {
    if (!decimals(params, 2, 2, numbers)) bad_parameters(in, at, word, params, "a gap and offset m,n");
  } else if (word == "BLINE") {
    if (!decimals(params, 2, 2, numbers)) bad_parameters(in, at, word, params, "a black mark and offset m,n");
  } else if (word == "SPEED") {
    label.hasSpeed = decimals(params, 1, 1, &label.speed);
    if (!label.hasSpeed) bad_parameters(in, at, word, params, "a speed");
  } else if (word == "DENSITY") {
    label.hasDarkness = integers(params, 1, 1, 0, 15, values);
    label.darkness = double(values[0]);
    if (!label.hasDarkness) bad_parameters(in, at, word, params, "a density from 0 to 15");
  } else if (word == "DIRECTION") {
    read_direction(in, at, params, label);
  } else if (word == "REFERENCE") {
    if (!integers(params, 2, 2, -kMaxLabelDots, kMaxLabelDots, values))
      return bad_parameters(in, at, word, params, "a reference point x,y");
    block.referenceX = int32_t(values[0]);
    block.referenceY = int32_t(values[1]);
  } else if (word == "OFFSET") {
    if (!decimals(params, 1, 1, numbers)) bad_parameters(in, at, word, params, "an offset");
  } else if (word == "SHIFT") {
    if (!integers(params, 1, 2, -kMaxLabelDots, kMaxLabelDots, values)) bad_parameters(in, at, word, params, "a shift");
  } else if (word == "SET") {
    if (keyword_at(in, size_t(params.data() - reinterpret_cast<const char*>(in.data))).empty())
      bad_parameters(in, at, word, params, "a setting and its value");
  } else if (word == "CLS") {
    if (!params.empty()) bad_parameters(in, at, word, params, "empty");
  } else if (word == "PRINT") {
    read_print(in, at, params, label);
  } else if (!word.empty() || !params.empty()) {
    const size_t end = size_t(params.data() - reinterpret_cast<const char*>(in.data)) + params.size();
    in.list.add(at, "unsupported command " + quoted(in.text(at, end)));
  }
}

// The CR LF after BITMAP data nearest to where it should be, or size.
size_t find_line_end(const TsplInput& in, size_t from, size_t expected) {
  constexpr size_t kWindow = 1024;
  const size_t first = std::max(from, expected > kWindow ? expected - kWindow : 0);
  const size_t last = std::min(in.size, expected + kWindow);
  size_t best = in.size;
  for (size_t p = first; p + 1 < last; ++p) {
    if (in.data[p] != '\r' || in.data[p + 1] != '\n') continue;
    if (p + 2 != in.size && !known_command_at(in, p + 2)) continue;
    const size_t distance = p > expected ? p - expected : expected - p;
    const size_t bestDistance = best > expected ? best - expected : expected - best;
    if (best == in.size || distance < bestDistance) best = p;
  }
  return best;
}

// The BITMAP header "x,y,width,height,mode," (and ",length," for mode 3).
struct BitmapHeader {
  bool ok = false;
  int64_t x = 0, y = 0, rowBytes = 0, rows = 0, mode = 0, length = 0;
  size_t dataBegin = 0;
};

// Reads count comma-ended fields from at; false when the header is cut short.
bool header_fields(const TsplInput& in, size_t& at, size_t count, std::vector<std::string_view>& fields) {
  while (fields.size() < count) {
    size_t comma = at;
    while (comma < in.size && comma - at < 16 && in.data[comma] != ',' && in.data[comma] != '\r' &&
           in.data[comma] != '\n')
      ++comma;
    if (comma == in.size || in.data[comma] != ',') return false;
    fields.push_back(in.text(at, comma));
    at = comma + 1;
  }
  return true;
}

// Reads and checks the BITMAP header at at.
BitmapHeader read_bitmap_header(const TsplInput& in, size_t at) {
  BitmapHeader header;
  size_t pos = at + 6;
  std::vector<std::string_view> fields;
  const bool whole = pos < in.size && in.data[pos] == ' ' && header_fields(in, ++pos, 5, fields) &&
                     parse_integer(fields[4], 0, 99, header.mode) &&
                     (header.mode != 3 || header_fields(in, pos, 6, fields));
  if (!whole) {
    in.list.add(at, "BITMAP header is not x,y,width,height,mode, (and length, for mode 3)");
    return header;
  }
  const int64_t dots = kMaxLabelDots;
  if (!parse_integer(fields[0], -dots, dots, header.x) || !parse_integer(fields[1], -dots, dots, header.y) ||
      !parse_integer(fields[2], 1, 99999, header.rowBytes) || !parse_integer(fields[3], 1, 999999, header.rows) ||
      (header.mode == 3 && !parse_integer(fields[5], 1, int64_t(in.maxGraphicBytes), header.length))) {
    in.list.add(at + 7, "BITMAP: " + quoted(in.text(at + 7, pos)) + " are not a position, size and length");
    return header;
  }
  if (header.mode != 0 && header.mode != 3) {
    in.list.add(at + 7, "BITMAP mode " + std::to_string(header.mode) + " is not read, only 0 (raw) and 3 (zlib)");
    return header;
  }
  header.dataBegin = pos;
  header.ok = uint64_t(header.rowBytes * header.rows) <= in.maxGraphicBytes;
  if (!header.ok) in.list.add(at + 7, "BITMAP of " + std::to_string(header.rowBytes * header.rows) + " bytes is too large");
  return header;
}

// "W x H = N" of a bitmap header, for messages.
std::string stated_size(const BitmapHeader& header) {
  return std::to_string(header.rowBytes) + " x " + std::to_string(header.rows) + " = " +
         std::to_string(header.rowBytes * header.rows);
}

// Checks a mode 3 stream of the stated length; true when it inflates exactly.
bool check_zlib_data(const TsplInput& in, const BitmapHeader& header, InflateResult& result) {
  const size_t begin = header.dataBegin;
  const size_t length = size_t(header.length);
  result = inflate_exactly(in.data + begin, length, size_t(header.rowBytes * header.rows));
  const std::string stated = "BITMAP length " + std::to_string(length);
  switch (result.status) {
    case InflateStatus::Exact:
      return true;
    case InflateStatus::Trailing:
      in.list.add(begin + result.consumed, stated + " runs " + byte_count(length - result.consumed) +
                                               " past the end of the zlib stream");
      break;
    case InflateStatus::Incomplete:
      in.list.add(begin + length, stated + " ends inside the zlib stream");
      break;
    case InflateStatus::Corrupt:
      in.list.add(begin, "zlib stream is corrupt at byte " + std::to_string(result.consumed) + " of " +
                             std::to_string(length) + ": " + result.detail);
      break;
    case InflateStatus::TooShort:
      in.list.add(begin, "zlib stream inflates to " + byte_count(result.bytes.size()) + ", not " +
                             stated_size(header));
      break;
    case InflateStatus::TooLong:
      in.list.add(begin, "zlib stream inflates to more than " + stated_size(header) + " bytes");
      break;
  }
  return false;
}

// Where the block goes on after data that should end at end: past their CR LF.
size_t after_bitmap_data(const TsplInput& in, const BitmapHeader& header, size_t end, bool reported) {
  if (in.size - end >= 2 && in.data[end] == '\r' && in.data[end + 1] == '\n') return end + 2;
  const size_t found = find_line_end(in, header.dataBegin, end);
  if (!reported && found != in.size && header.mode == 0)
    in.list.add(header.dataBegin, "BITMAP data are " + byte_count(found - header.dataBegin) + ", not " +
                                      stated_size(header));
  else if (!reported)
    in.list.add(end, "BITMAP data are not followed by CR LF");
  return found == in.size ? end : found + 2;
}

// BITMAP: reads header and data by their counts; returns where the next line starts.
size_t read_bitmap(const TsplInput& in, size_t at, Block& block) {
  Label& label = block.label;
  const BitmapHeader header = read_bitmap_header(in, at);
  if (!header.ok) return read_line(in, at).next;
  const bool first = !label.hasGraphic;
  if (!first) in.list.add(at, "second BITMAP in the label: only one graphic per label is read");
  const uint64_t rawSize = uint64_t(header.rowBytes * header.rows);
  const uint64_t sent = header.mode == 3 ? uint64_t(header.length) : rawSize;
  if (sent > in.size - header.dataBegin) {
    in.list.add(header.dataBegin, "BITMAP data run past the end of the stream: " + std::to_string(sent) +
                                      " bytes stated, " + std::to_string(in.size - header.dataBegin) + " left");
    return in.size;
  }
  InflateResult inflated;
  const bool dataOk = header.mode == 0 || check_zlib_data(in, header, inflated);
  const size_t end = header.dataBegin + size_t(sent);
  const size_t next = after_bitmap_data(in, header, end, !dataOk);
  if (!first) return next;
  label.hasGraphic = true;
  label.x = block.referenceX + int32_t(header.x);
  label.y = block.referenceY + int32_t(header.y);
  label.bytesPerRow = uint32_t(header.rowBytes);
  label.rows = uint32_t(header.rows);
  label.compression = header.mode == 3 ? Compression::Zlib : Compression::Raw;
  label.bytesSent = size_t(sent);
  if (!dataOk || next != end + 2) return next;
  if (header.mode == 3)
    label.bitmap = std::move(inflated.bytes);
  else
    label.bitmap.assign(in.data + header.dataBegin, in.data + end);
  for (uint8_t& byte : label.bitmap) byte = uint8_t(~byte);  // a 0 bit is a printed dot
  label.decoded = true;
  return next;
}

// Starts a label block at offset.
void open_block(Block& block, size_t offset, int number) {
  block = Block{};
  block.open = true;
  block.label.language = Language::Tspl;
  block.label.number = number;
  block.label.offset = offset;
}

// Ends the block at end and adds its label to labels.
void close_block(const TsplInput& in, Block& block, size_t end, std::vector<Label>& labels) {
  block.label.length = end - block.label.offset;
  if (!block.sized) in.list.add(block.label.offset, "label has no SIZE: its size is unknown", block.label.number);
  labels.push_back(std::move(block.label));
  block.open = false;
}

// Reads one command at at into the block; returns where the next starts.
size_t read_command(const TsplInput& in, size_t at, Block& block, std::vector<Label>& labels) {
  const std::string_view word = keyword_at(in, at);
  if (word == "SIZE" && block.open) {
    in.list.add(at, "label has no PRINT before the next SIZE", block.label.number);
    close_block(in, block, at, labels);
  }
  if (!block.open) {
    open_block(block, at, int(labels.size()) + 1);
    if (word != "SIZE") in.list.add(at, "label does not start with SIZE");
  }
  if (word == "BITMAP") return read_bitmap(in, at, block);
  const Line line = read_line(in, at);
  const std::string_view params = parameters(in, at, word, line.end);
  if (word == "SIZE") {
    if (block.sized) in.list.add(at, "second SIZE in the label");
    block.sized = true;
    read_size(in, at, params, block);
  } else {
    apply_line(in, at, word, params, block);
  }
  if (word == "PRINT") close_block(in, block, line.next, labels);
  return line.next;
}

// Takes the host command at at, if there is one; returns where the next
// command starts (past an optional CR LF), or at when there is none.
size_t read_host_command(const TsplInput& in, size_t at, const Block& block, std::vector<HostCommand>& hosts) {
  size_t length = 0;
  const HostCommandRow* host = host_command_at(in.data, in.size, at, length);
  if (host == nullptr || host->language != Language::Tspl) return at;
  hosts.push_back(host_command(*host, at, length));
  if (host->resets && block.open)
    in.list.add(at, std::string(host->shown) + " inside a label: the printer resets and drops the label",
                block.label.number);
  const size_t end = at + length;
  return in.size - end >= 2 && in.data[end] == '\r' && in.data[end + 1] == '\n' ? end + 2 : end;
}

}  // namespace

// Labels of a TSPL stream: each runs from SIZE to the end of its PRINT line.
// Host commands (<ESC>!? ...) are taken at the start of any command line,
// as the printer takes them at once; they belong to no label.
std::vector<Label> read_tspl(const uint8_t* data, size_t size, ProblemList& list, std::vector<HostCommand>& hosts,
                             uint64_t maxGraphicBytes) {
  const TsplInput in{data, size, list, maxGraphicBytes};
  std::vector<Label> labels;
  Block block;
  size_t at = 0;
  while (at < size) {
    const size_t afterHost = read_host_command(in, at, block, hosts);
    if (afterHost != at) {
      at = afterHost;
      continue;
    }
    const bool blank = data[at] == '\n' || (size - at >= 2 && data[at] == '\r' && data[at + 1] == '\n');
    at = blank && !block.open ? read_line(in, at).next : read_command(in, at, block, labels);
  }
  if (block.open) {
    list.add(size, "stream ends before PRINT", block.label.number);
    close_block(in, block, size, labels);
  }
  return labels;
}

}  // namespace preview
