// ZPL reading: label formats from ^XA to ^XZ and their graphic fields (Z64,
// Base64, ASCII hex with or without run-length letters, binary), checked
// for what is wrong in ZPL terms. Text, barcodes, shapes and commands the
// interpreter does not know are the interpreter's to draw and report.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "host_commands.h"
#include "label/graphics.h"
#include "label/interpreter.h"
#include "reader_parts.h"
#include "stream_codecs.h"

namespace preview {

namespace {

// One command: "^" or "~", a two-character name, and its parameters up to
// the next command (ZPL ignores line breaks: hex graphic data span lines).
struct Command {
  size_t offset;
  std::string name;  // upper case, e.g. "^XA"
  size_t paramBegin;
  size_t paramEnd;
};

// A label being read, with what ZPL keeps between its commands.
struct Format {
  Label label;
  bool open = false;
  bool started = false;  // ^XA seen
  bool drawn = false;    // a field or graphic seen since ^XA
  int32_t homeX = 0;
  int32_t homeY = 0;
  int32_t originX = 0;
  int32_t originY = 0;
};

// The stream and its problem list, as every step below needs them.
struct ZplInput {
  const uint8_t* data;
  size_t size;
  ProblemList& list;
  uint64_t maxGraphicBytes;

  // The bytes from begin to end as text.
  std::string_view text(size_t begin, size_t end) const {
    return std::string_view(reinterpret_cast<const char*>(data + begin), end - begin);
  }
};

// Whether a byte ends a command's parameters.
bool ends_parameters(uint8_t c) { return c == '^' || c == '~'; }

// Whether a byte is a line break or blank, which ZPL ignores between commands.
bool is_blank(uint8_t c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

// First byte at or after from that ends a command's parameters, or size.
size_t parameters_end(const ZplInput& in, size_t from) {
  while (from < in.size && !ends_parameters(in.data[from])) ++from;
  return from;
}

// The end of parameters from begin to end without the line breaks that follow them.
size_t trimmed_end(const ZplInput& in, size_t begin, size_t end) {
  while (end > begin && is_blank(in.data[end - 1])) --end;
  return end;
}

// The end of a binary ^GF (^GFB/^GFC,b,c,w,data): its data are b raw bytes,
// which may hold '^' and '~', or end sooner at a "^FS" (labels are sent with
// a binary field left empty or short; renderers end the data there, so does
// the interpreter, which reports it); 0 when the command is no such field.
size_t binary_graphic_end(const ZplInput& in, size_t paramBegin) {
  if (paramBegin >= in.size || (in.data[paramBegin] != 'B' && in.data[paramBegin] != 'C')) return 0;
  size_t at = paramBegin, commas = 0, countBegin = 0;
  while (at < in.size && commas < 4 && !ends_parameters(in.data[at]))
    if (in.data[at++] == ',' && ++commas == 1) countBegin = at;
  if (commas < 4 || countBegin == 0 || (at < in.size && in.data[at] == ':')) return 0;
  int64_t byteCount = 0;
  size_t countDigitsEnd = countBegin;
  while (in.data[countDigitsEnd] != ',') ++countDigitsEnd;
  if (!parse_integer(in.text(countBegin, countDigitsEnd), 1, int64_t(in.maxGraphicBytes), byteCount)) return 0;
  const size_t countEnd = uint64_t(byteCount) < in.size - at ? at + size_t(byteCount) : in.size;
  const std::string_view data = in.text(at, countEnd);
  const size_t fieldEnd = data.find("^FS");
  return fieldEnd == std::string_view::npos ? countEnd : at + fieldEnd;
}

// Line breaks and text between commands: a printer skips them. Control
// bytes there are another language's commands (a TSPL <ESC>!?) or noise.
void report_stray_control_bytes(const ZplInput& in, size_t begin, size_t end) {
  const std::string_view text = in.text(begin, end);
  if (std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x20 && !is_blank(uint8_t(c)); }))
    in.list.add(begin, "control bytes outside any command: " + quoted(text));
}

// Splits the stream into commands; line breaks and text between them are skipped, as a printer skips them.
std::vector<Command> scan_commands(const ZplInput& in) {
  std::vector<Command> commands;
  size_t at = 0;
  while (at < in.size) {
    const uint8_t c = in.data[at];
    if (c == '^' || c == '~') {
      if (in.size - at >= 3 && (!std::isalnum(in.data[at + 1]) || in.data[at + 2] <= ' ' ||
                                ends_parameters(in.data[at + 2]))) {
        ++at;  // "^^", "~" and a line break: no command name, a stray prefix a printer skips
        continue;
      }
      if (in.size - at < 3 || ends_parameters(in.data[at + 2])) {
        in.list.add(at, "command cut short: no two-character name after " + quoted(in.text(at, at + 1)));
        at = parameters_end(in, at + 1);
        continue;
      }
      std::string name{char(c), char(std::toupper(in.data[at + 1])), char(std::toupper(in.data[at + 2]))};
      const size_t binaryEnd = name == "^GF" ? binary_graphic_end(in, at + 3) : 0;
      const size_t end = binaryEnd != 0 ? binaryEnd : parameters_end(in, at + 3);
      commands.push_back(Command{at, std::move(name), at + 3, binaryEnd != 0 ? end : trimmed_end(in, at + 3, end)});
      at = end;
    } else {
      report_stray_control_bytes(in, at, parameters_end(in, at));
      at = parameters_end(in, at);
    }
  }
  return commands;
}

// One integer parameter, or a problem naming the command and what it must be.
bool integer_field(const ZplInput& in, const Command& command, std::string_view field, int64_t lo, int64_t hi,
                   const char* what, int64_t& value) {
  // A value out of range is the interpreter's to take (it clamps, as a printer does), not a fault here.
  (void)in, (void)command, (void)what;
  return parse_integer(field, lo, hi, value);
}

// ^PW, ^LL: a label side in dots.
void read_side(const ZplInput& in, const Command& command, int32_t& side) {
  int64_t value = 0;
  if (integer_field(in, command, in.text(command.paramBegin, command.paramEnd), 1, kMaxLabelDots,
                    "a size in dots", value))
    side = int32_t(value);
}

// ^FO x,y[,justification] or ^LH x,y: a position in dots.
void read_position(const ZplInput& in, const Command& command, int32_t& x, int32_t& y) {
  const auto fields = split_fields(in.text(command.paramBegin, command.paramEnd), ',');
  const size_t most = command.name == "^FO" ? 3 : 2;
  if (fields.size() < 2 || fields.size() > most) return;  // the interpreter's to take
  int64_t px = 0, py = 0, justification = 0;
  if (!integer_field(in, command, fields[0], -kMaxLabelDots, kMaxLabelDots, "an x in dots", px)) return;
  if (!integer_field(in, command, fields[1], -kMaxLabelDots, kMaxLabelDots, "a y in dots", py)) return;
  if (fields.size() == 3 && !integer_field(in, command, fields[2], 0, 2, "a justification", justification)) return;
  x = int32_t(px);
  y = int32_t(py);
}

// ^PR, ~SD, ^PQ: the first parameter as a number.
bool read_first_number(const ZplInput& in, const Command& command, int64_t lo, int64_t hi, const char* what,
                       double& value) {
  const auto fields = split_fields(in.text(command.paramBegin, command.paramEnd), ',');
  int64_t number = 0;
  if (!integer_field(in, command, fields[0], lo, hi, what, number)) return false;
  value = double(number);
  return true;
}

// ^PO: N normal, I inverted.
void read_orientation(const ZplInput& in, const Command& command, Label& label) {
  const std::string_view value = in.text(command.paramBegin, command.paramEnd);
  (void)in;
  label.inverted = !value.empty() && (value[0] == 'I' || value[0] == 'i');
}

// A ZPL graphic field's four header values and where its data start.
struct FieldHeader {
  bool ok = false;
  char format = 'A';  // A ASCII hex, B binary, C compressed binary
  int64_t byteCount = 0;
  int64_t rowBytes = 0;
  size_t dataBegin = 0;
};

// "^GFa,b,c,w," with b = c a whole number of rows of w bytes.
FieldHeader read_field_header(const ZplInput& in, const Command& command) {
  FieldHeader header;
  size_t fieldBegin[5] = {command.paramBegin, 0, 0, 0, 0};
  for (int k = 1; k < 5; ++k) {
    size_t comma = fieldBegin[k - 1];
    while (comma < command.paramEnd && in.data[comma] != ',') ++comma;
    if (comma == command.paramEnd) {
      in.list.add(command.paramEnd, "^GF: fewer than four parameters before the graphic data");
      return header;
    }
    fieldBegin[k] = comma + 1;
  }
  const auto field = [&](int k) { return in.text(fieldBegin[k], fieldBegin[k + 1] - 1); };
  if (field(0) != "A" && field(0) != "B" && field(0) != "C") {
    in.list.add(fieldBegin[0], "^GF: format " + quoted(field(0)) + " is none of A (ASCII hex), B (binary), C (compressed binary)");
    return header;
  }
  header.format = field(0)[0];
  int64_t fieldCount = 0;
  const int64_t most = int64_t(in.maxGraphicBytes);
  if (!parse_integer(field(1), 1, most, header.byteCount) || !parse_integer(field(2), 1, most, fieldCount) ||
      !parse_integer(field(3), 1, 99999, header.rowBytes)) {
    in.list.add(fieldBegin[1], "^GFA: counts " + quoted(in.text(fieldBegin[1], fieldBegin[4] - 1)) +
                                   " are not a byte count, a field count and bytes per row");
    return header;
  }
  header.dataBegin = fieldBegin[4];
  header.ok = true;
  if (fieldCount != header.byteCount) {
    in.list.add(fieldBegin[2], "^GFA field count " + std::to_string(fieldCount) + " differs from byte count " +
                                   std::to_string(header.byteCount));
    header.ok = false;
  }
  if (header.byteCount % header.rowBytes != 0) {
    in.list.add(fieldBegin[3], "^GFA byte count " + std::to_string(header.byteCount) +
                                   " is not a whole number of rows of " + std::to_string(header.rowBytes) + " bytes");
    header.ok = false;
  }
  return header;
}

// The four CRC digits as a number, or -1 when they are not four hex digits.
long crc_digits(std::string_view digits) {
  if (digits.size() != 4) return -1;
  long value = 0;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
    value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
  }
  return value;
}

// Four upper-case hex digits of a CRC.
std::string crc_text(unsigned crc) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", crc & 0xFFFFu);
  return digits;
}

// Checks the zlib stream of a graphic against its stated size; reports at offset.
bool check_inflated(const ZplInput& in, size_t offset, const InflateResult& result, size_t streamSize,
                    int64_t byteCount) {
  const std::string stated = std::to_string(byteCount);
  switch (result.status) {
    case InflateStatus::Exact:
      return true;
    case InflateStatus::TooShort:
      in.list.add(offset, "zlib stream inflates to " + byte_count(result.bytes.size()) +
                              ", ^GFA states " + stated);
      break;
    case InflateStatus::TooLong:
      in.list.add(offset, "zlib stream inflates to more than the " + stated + " bytes ^GFA states");
      break;
    case InflateStatus::Trailing:
      in.list.add(offset, byte_count(streamSize - result.consumed) + " after the end of the zlib stream");
      break;
    case InflateStatus::Incomplete:
      in.list.add(offset, "zlib stream is cut short: its " + byte_count(streamSize) + " end inside it");
      break;
    case InflateStatus::Corrupt:
      in.list.add(offset, "zlib stream is corrupt at byte " + std::to_string(result.consumed) + " of " +
                              std::to_string(streamSize) + ": " + result.detail);
      break;
  }
  return false;
}

// ":Z64:" Base64 text ":" CRC: checks text, CRC and stream; fills the bitmap.
void read_z64(const ZplInput& in, const Command& command, const FieldHeader& header, Label& label) {
  const size_t begin = header.dataBegin;
  label.compression = Compression::Z64;
  const size_t textBegin = begin + 5;
  size_t colon = textBegin;
  while (colon < command.paramEnd && in.data[colon] != ':') ++colon;
  label.bytesSent = colon - textBegin;
  const std::string_view text = in.text(textBegin, colon);
  if (colon == command.paramEnd) {
    in.list.add(colon, "Z64 data end without \":\" and a CRC after the Base64 text");
    return;
  }
  bool ok = header.ok;
  const long stated = crc_digits(in.text(colon + 1, command.paramEnd));
  const unsigned computed = crc16_xmodem(in.data + textBegin, text.size());
  if (stated < 0) {
    in.list.add(colon + 1, "Z64 CRC " + quoted(in.text(colon + 1, command.paramEnd)) +
                               " is not four hexadecimal digits");
    ok = false;
  } else if (unsigned(stated) != computed) {
    in.list.add(colon + 1, "Z64 CRC is " + crc_text(unsigned(stated)) + " but the Base64 text's CRC is " +
                               crc_text(computed));
    ok = false;
  }
  Base64Result base64 = decode_base64(text);
  if (!base64.ok) {
    in.list.add(textBegin + base64.errorAt, base64.error);
    return;
  }
  InflateResult inflated = inflate_exactly(base64.bytes.data(), base64.bytes.size(), size_t(header.byteCount));
  if (!check_inflated(in, textBegin, inflated, base64.bytes.size(), header.byteCount) || !ok) return;
  label.bitmap = std::move(inflated.bytes);
  label.decoded = true;
}

// ASCII hex (with its run-length letters, across lines), binary or ":B64:"
// data: decoded as the interpreter decodes them; a fault names the data's first byte.
void read_plain_graphic(const ZplInput& in, const Command& command, const FieldHeader& header, Label& label) {
  std::string data(in.text(header.dataBegin, command.paramEnd));
  const bool base64 = data.compare(0, 5, ":B64:") == 0;
  label.compression = base64 ? Compression::Base64 : header.format == 'A' ? Compression::Hex : Compression::Binary;
  label.bytesSent = data.size();
  if (header.format == 'C' && !base64) return;  // compressed binary: the interpreter's to draw
  // Binary data cut short at "^FS": drawn as far as they go, and reported by the interpreter.
  if (header.format == 'B' && !base64 && data.size() < uint64_t(header.byteCount)) return;
  if (header.format == 'A' || base64)
    data.erase(std::remove_if(data.begin(), data.end(), [](char c) { return is_blank(uint8_t(c)); }), data.end());
  label::GraphicImage image;
  const std::string problem =
      label::decode_graphic(data, header.format == 'A' ? label::GraphicEncoding::Hex : label::GraphicEncoding::Binary,
                            header.byteCount, header.rowBytes, image);
  if (!problem.empty()) {
    in.list.add(header.dataBegin, "^GF" + std::string(1, header.format) + ": " + problem);
    return;
  }
  if (!header.ok) return;
  label.bitmap = std::move(image.bits);
  label.decoded = true;
}

// ^GF: a graphic at the current field origin. Every one is checked; the
// first is the label's graphic in its summary and bare bitmap.
void read_graphic(const ZplInput& in, const Command& command, Format& format) {
  Label later;  // a graphic after the first: checked, then dropped
  Label& label = format.label.hasGraphic ? later : format.label;
  label.hasGraphic = true;
  label.x = format.homeX + format.originX;
  label.y = format.homeY + format.originY;
  const FieldHeader header = read_field_header(in, command);
  if (header.dataBegin == 0) return;
  label.bytesPerRow = uint32_t(header.rowBytes);
  label.rows = uint32_t(header.byteCount / header.rowBytes);
  if (in.text(header.dataBegin, command.paramEnd).substr(0, 5) == ":Z64:")
    read_z64(in, command, header, label);
  else
    read_plain_graphic(in, command, header, label);
}

// Whether a command puts something on the label: a field's data, a graphic
// or a shape (a ^XA after one, without ^XZ, cuts the label short).
bool draws(const std::string& name) {
  return name == "^FD" || name == "^FV" || name == "^GF" || name == "^GB" || name == "^GC" || name == "^GD" ||
         name == "^GE" || name == "^XG" || name == "^IM";
}

// Applies one command of a label other than ^XA and ^XZ.
void apply_command(const ZplInput& in, const Command& command, Format& format) {
  Label& label = format.label;
  const std::string& name = command.name;
  if (draws(name)) format.drawn = true;
  if (name == "^PW") {
    read_side(in, command, label.widthDots);
  } else if (name == "^LL") {
    read_side(in, command, label.heightDots);
  } else if (name == "^PR") {
    label.hasSpeed = read_first_number(in, command, 1, 99, "a print rate", label.speed);
  } else if (name == "~SD") {
    label.hasDarkness = read_first_number(in, command, 0, 30, "a darkness", label.darkness);
  } else if (name == "^PQ") {
    double copies = 1;
    if (read_first_number(in, command, 0, 99999999, "a quantity", copies)) label.copies = int64_t(copies);
  } else if (name == "^PO") {
    read_orientation(in, command, label);
  } else if (name == "^FO") {
    read_position(in, command, format.originX, format.originY);
  } else if (name == "^LH") {
    read_position(in, command, format.homeX, format.homeY);
  } else if (name == "^GF") {
    read_graphic(in, command, format);
  } else if (name == "^XA" || name == "^XZ" || name == "^FS") {
    report_stray_control_bytes(in, command.paramBegin, command.paramEnd);  // they take no parameters
  } else if (name[0] == '~' && (name[1] == 'H' || !label::knows_command('~', name.substr(1)))) {
    // A tilde command acts at once, outside any format: a host query (~H…)
    // the host table does not hold, or one neither reader knows, is a fault
    // of the sender (the tool shows it once, as this reader's).
    in.list.add(command.offset, "unsupported command " + quoted(in.text(command.offset, command.paramEnd)));
  }
  // Every other command is the interpreter's: it draws or keeps it, or
  // reports it as unknown in its own messages.
}

// Starts a label at offset.
void open_label(Format& format, size_t offset, int number) {
  format = Format{};
  format.open = true;
  format.label.language = Language::Zpl;
  format.label.number = number;
  format.label.offset = offset;
}

// Ends the label at end and adds it to labels.
void close_label(Format& format, size_t end, std::vector<Label>& labels) {
  Label& label = format.label;
  label.length = end - label.offset;  // no ^PW or ^LL: the size comes from the drawing
  labels.push_back(std::move(label));
  format.open = false;
}

// End of a label whose ^XZ ends at at: past the line break that follows.
size_t after_end_command(const ZplInput& in, size_t at, int number) {
  if (in.size - at >= 2 && in.data[at] == '\r' && in.data[at + 1] == '\n') return at + 2;
  if (at < in.size && in.data[at] == '\n') return at + 1;  // reported as a bare LF
  (void)number;
  return at;
}

// The host command that is this whole command, or nullptr.
const HostCommandRow* zpl_host_command(const ZplInput& in, const Command& command) {
  size_t length = 0;
  const HostCommandRow* row = host_command_at(in.data, in.size, command.offset, length);
  return row != nullptr && row->language == Language::Zpl ? row : nullptr;
}

// Past the CR LF that follows a command ending at at, if one does.
size_t after_line_end(const ZplInput& in, size_t at) {
  return in.size - at >= 2 && in.data[at] == '\r' && in.data[at + 1] == '\n' ? at + 2 : at;
}

}  // namespace

// Labels of a ZPL stream: each runs from the end of the one before to its
// ^XZ line. Host commands (~HS ...) are taken wherever they come, as the
// printer does; between labels they belong to no label.
std::vector<Label> read_zpl(const uint8_t* data, size_t size, ProblemList& list, std::vector<HostCommand>& hosts,
                            uint64_t maxGraphicBytes) {
  const ZplInput in{data, size, list, maxGraphicBytes};
  const std::vector<Command> commands = scan_commands(in);
  std::vector<Label> labels;
  Format format;
  size_t nextStart = 0;
  for (const Command& command : commands) {
    if (const HostCommandRow* host = zpl_host_command(in, command)) {
      hosts.push_back(host_command(*host, command.offset, command.paramEnd - command.offset));
      if (!format.open) nextStart = after_line_end(in, command.paramEnd);
      continue;
    }
    if (!format.open) open_label(format, nextStart, int(labels.size()) + 1);
    if (command.name == "^XA" && format.started) {
      // A ^XA after settings alone is a repeated start (the interpreter
      // draws it as an empty label of its own); after a field it cuts one short.
      if (format.drawn) list.add(command.offset, "label has no ^XZ before the next ^XA", format.label.number);
      close_label(format, command.offset, labels);
      open_label(format, command.offset, int(labels.size()) + 1);
    }
    if (command.name == "^XZ" && !format.started) list.add(command.offset, "^XZ without ^XA", format.label.number);
    apply_command(in, command, format);
    if (command.name == "^XA") format.started = true;
    if (command.name == "^XZ") {
      nextStart = after_end_command(in, command.paramEnd, format.label.number);
      close_label(format, nextStart, labels);
    }
  }
  if (format.open) {
    list.add(size, format.started ? "stream ends before ^XZ" : "stream ends before ^XA", format.label.number);
    close_label(format, size, labels);
  }
  return labels;
}

}  // namespace preview
