// The ZPL interpreter: labels from ^XA to ^XZ, their commands through a
// table of records, fields drawn at ^FS.
#include "label/interpreter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "label/barcode.h"
#include "label/fonts.h"
#include "label/graphics.h"
#include "label/scanner.h"
#include "label/text_encoding.h"

namespace label {

namespace {

// Bounds on what one label may ask for; beyond them fields are refused with a message.
constexpr int kMaxFieldsPerLabel = 100000;
constexpr long long kMaxTextDotsPerLabel = 1LL << 30;   // upright text boxes, in dots
constexpr std::size_t kMaxTextBoxBytes = std::size_t{8} << 20;
constexpr std::size_t kMaxStoredGraphicBytes = std::size_t{32} << 20;
constexpr std::size_t kMaxStoredFormatCommands = 200000;
constexpr int kMaxRecallDepth = 8;
constexpr int kMaxPosition = 32000;
constexpr int kMaxShapeSide = 32000;

// What a label sets that lasts into the labels after it, as on a printer.
struct Persistent {
  int width = 0, height = 0;              // ^PW, ^LL (0 = not set)
  int home_x = 0, home_y = 0;             // ^LH
  int shift = 0, top = 0;                 // ^LS, ^LT
  bool inverted = false, mirrored = false, reverse_all = false;  // ^PO, ^PM, ^LR
  double unit = 1.0;                      // ^MU: dots per unit
  double dot_scale = 1.0;                 // printer dots per dot of the ZPL's own resolution
  Rotation rotation = Rotation::Normal;   // ^FW
  int justification = 0;                  // ^FW: 0 left, 1 right, 2 auto
  char font = 'A';                        // ^CF
  int font_height = 9, font_width = 5;    // ^CF (8 dots/mm; scaled at start)
  std::map<char, char> font_aliases;      // ^CW: a letter drawn by font 0
  int module_width = 2;                   // ^BY
  double wide_ratio = 3.0;
  int bar_height = 10;
  int ci = 0;                             // ^CI
};

// The field being built between ^FO / ^FT and ^FS.
struct Field {
  std::size_t offset = 0;
  int x = 0, y = 0;
  bool baseline = false;                  // ^FT
  int justification = -1;                 // -1 = ^FW's
  bool has_font = false;
  char font = 'A';
  int font_height = 0, font_width = 0;
  bool has_rotation = false;
  Rotation rotation = Rotation::Normal;
  bool block = false;                     // ^FB / ^TB
  int block_width = 0, block_lines = 1, block_spacing = 0, block_hang = 0, block_height = 0;
  char block_justification = 'L';
  bool hex = false;
  char hex_indicator = '_';
  bool reverse = false;
  int number = -1;                        // ^FN
  bool has_data = false;
  std::string data;
  std::size_t data_offset = 0;
  std::string barcode;                    // "BC"…, "" = text
  std::vector<std::string> barcode_params;
  std::size_t barcode_offset = 0;
  bool serial = false;                    // ^SN / ^SF
  std::string serial_increment = "1";
  bool serial_zeros = false;
  std::string serial_mask;
  bool symbol = false;                    // ^GS
  bool interpretation = false;            // a barcode's interpretation line
};

// What lasts for the whole stream: stored formats and graphics, the settings in force.
struct Stream {
  Persistent persistent;
  std::map<std::string, std::vector<Command>> formats;
  std::map<std::string, GraphicImage> graphics;
  std::size_t graphic_bytes = 0;
  std::vector<Setting> pending_settings;   // read between labels, given to the next
};

// One drawing of a label (one copy).
struct LabelRun {
  const RenderOptions& options;
  Stream& stream;
  FontLibrary& fonts;
  RenderResult& result;
  LabelPicture& picture;
  Persistent& settings;
  Field field;
  int copy = 0;
  bool serial_used = false;
  bool stores_format = false;
  std::string recall;                     // ^XF: the format to draw at the end
  std::map<int, std::string> field_values;
  const std::map<int, std::string>* recalled_values = nullptr;
  std::set<std::string> recalling;        // formats being drawn (cycle check)
  int depth = 0;
  int fields = 0;
  long long text_dots = 0;
  bool fields_refused = false;
  bool text_refused = false;
  int next_x = 0, next_y = 0;             // ^FT without a position continues here

  LabelRun(const RenderOptions& o, Stream& s, FontLibrary& f, RenderResult& r, LabelPicture& p, int copy_number)
      : options(o), stream(s), fonts(f), result(r), picture(p), settings(s.persistent), copy(copy_number) {}
};

// Adds a message naming the label and byte.
void report(LabelRun& run, std::size_t offset, const std::string& text) {
  Message message{run.picture.label, offset, text};
  if (run.copy == 0) {
    run.picture.messages.push_back(message);
    run.result.messages.push_back(message);
  }
}

// The parameters of a command, split at its delimiter, omitted ones taking the row's defaults.
struct Args {
  const Command& command;
  std::vector<std::string> values;

  // Parameter i as written, or "".
  const std::string& text(std::size_t i) const {
    static const std::string empty;
    return i < values.size() ? values[i] : empty;
  }
  // Whether parameter i was given.
  bool has(std::size_t i) const { return i < values.size() && !values[i].empty(); }
  // Parameter i as a number, or fallback when omitted or not a number.
  double number(std::size_t i, double fallback) const {
    if (!has(i)) return fallback;
    const char* begin = values[i].c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value)) return fallback;
    return std::clamp(value, -1e9, 1e9);
  }
  // Parameter i as a whole number within [low, high], or fallback.
  int whole(std::size_t i, int fallback, int low, int high) const {
    return int(std::clamp<double>(std::floor(number(i, fallback) + 0.5), low, high));
  }
  // First character of parameter i upper case, or fallback.
  char letter(std::size_t i, char fallback) const {
    return has(i) ? char(std::toupper(static_cast<unsigned char>(values[i][0]))) : fallback;
  }
};

using Handler = void (*)(LabelRun&, const Args&);

// Where a command acts: only inside a label, or anywhere in the stream.
enum class Scope { Label, Anywhere };

// One command: its name with prefix, its parameters' defaults (a
// comma-separated list, "" = none), and what it does.
struct CommandRow {
  const char* name;
  const char* defaults;
  Handler handler;
  Scope scope;
};

// Splits text at the delimiter.
std::vector<std::string> split(const std::string& text, char delimiter) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find(delimiter, begin);
    parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
    if (parts.size() > 64) break;
  }
  return parts;
}

// The arguments of a command under its row's defaults.
Args make_args(const Command& command, const CommandRow& row) {
  Args args{command, {}};
  if (command.name == "A" && !command.params.empty()) {  // ^Afo,h,w: the font letter, then the rest
    args.values.push_back(command.params.substr(0, 1));
    for (std::string& part : split(command.params.substr(1), command.delimiter)) args.values.push_back(std::move(part));
  } else {
    args.values = split(command.params, command.delimiter);
  }
  const std::vector<std::string> defaults = split(row.defaults, ',');
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    if (i >= args.values.size()) args.values.emplace_back();
    if (args.values[i].empty()) args.values[i] = defaults[i];
  }
  return args;
}

// A measurement in the ^MU unit, in dots, bounded.
int measure(const LabelRun& run, double value, int low = -kMaxPosition, int high = kMaxPosition) {
  return int(std::clamp<double>(std::lround(value * run.settings.unit), low, high));
}

// A rotation letter, or fallback.
Rotation rotation_of(char letter, Rotation fallback) {
  switch (letter) {
    case 'N': return Rotation::Normal;
    case 'R': return Rotation::Rotated;
    case 'I': return Rotation::Inverted;
    case 'B': return Rotation::Bottom;
    default: return fallback;
  }
}

// A stored object's name without its device and extension: "R:LOGO.GRF" -> "LOGO".
std::string object_name(const std::string& text) {
  std::string name = text;
  if (name.size() >= 2 && name[1] == ':') name = name.substr(2);
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The ink of a shape of colour letter ('B' or 'W') in the current field.
Ink field_ink(const LabelRun& run, char colour) {
  if (run.field.reverse || run.settings.reverse_all) return Ink::Reverse;
  return colour == 'W' ? Ink::White : Ink::Black;
}

// A label position from a field origin's parameters.
void set_origin(LabelRun& run, const Args& args, bool baseline) {
  Field& field = run.field;
  field.offset = args.command.offset;
  field.baseline = baseline;
  const bool continued = baseline && !args.has(0);
  field.x = continued ? run.next_x : run.settings.home_x + measure(run, args.number(0, 0)) - run.settings.shift;
  field.y = baseline && !args.has(1) ? run.next_y : run.settings.home_y + measure(run, args.number(1, 0)) + run.settings.top;
  if (args.has(2)) field.justification = args.whole(2, 0, 0, 2);
}

// Counts a field against the label's bound; false when refused.
bool count_field(LabelRun& run, std::size_t offset) {
  if (++run.fields <= kMaxFieldsPerLabel) return true;
  if (!run.fields_refused) report(run, offset, "more than " + std::to_string(kMaxFieldsPerLabel) + " fields: the rest are not drawn");
  run.fields_refused = true;
  return false;
}

// ---- Text fields -------------------------------------------------------------

// Rotates a vector of the upright text frame into the label's.
void rotate_vector(Rotation rotation, long long dx, long long dy, long long& x, long long& y) {
  switch (rotation) {
    case Rotation::Normal: x = dx, y = dy; break;
    case Rotation::Rotated: x = -dy, y = dx; break;
    case Rotation::Inverted: x = -dx, y = -dy; break;
    case Rotation::Bottom: x = dy, y = -dx; break;
  }
}

// Paints an upright box into the label turned by the rotation: the anchor
// (u, v) of the box lands at x, y; with top_left the box's corner nearest
// the label's top-left lands there instead.
void paint_turned(Bitmap& target, const Bitmap& box, Rotation rotation, int x, int y, int anchor_u, int anchor_v,
                  bool top_left, Ink ink) {
  long long base_x = x, base_y = y;
  if (top_left) {
    long long cx = 0, cy = 0, min_x = 0, min_y = 0;
    for (int corner = 0; corner < 4; ++corner) {
      rotate_vector(rotation, (corner & 1) ? box.width - 1 : 0, (corner & 2) ? box.height - 1 : 0, cx, cy);
      min_x = std::min(min_x, cx), min_y = std::min(min_y, cy);
    }
    base_x -= min_x, base_y -= min_y;
    anchor_u = anchor_v = 0;
  }
  if (rotation == Rotation::Normal) {  // upright: each row of the box goes over a byte at a time
    for (int v = 0; v < box.height; ++v) {
      const long long px = base_x - anchor_u, py = base_y + v - anchor_v;
      if (py < 0 || py >= target.height || px >= target.width || px + box.width <= 0) continue;
      paint_row(target, int(px), int(py), box.bits.data() + std::size_t(v) * box.stride, box.stride, ink);
    }
    return;
  }
  for (int v = 0; v < box.height; ++v) {
    const std::uint8_t* row = box.bits.data() + std::size_t(v) * box.stride;
    for (std::size_t byte = 0; byte < box.stride; ++byte) {
      if (row[byte] == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if (!((row[byte] >> (7 - bit)) & 1)) continue;
        long long dx = 0, dy = 0;
        rotate_vector(rotation, (long long)byte * 8 + bit - anchor_u, v - anchor_v, dx, dy);
        const long long px = base_x + dx, py = base_y + dy;
        if (px >= 0 && py >= 0 && px < target.width && py < target.height) paint_dot(target, int(px), int(py), ink);
      }
    }
  }
}

// The style of the field's font.
TextStyle field_style(const LabelRun& run, const Field& field) {
  if (field.interpretation) return resolve_font(interpretation_font(), field.font_height, 0, run.options.dots_per_mm);
  char name = field.has_font ? field.font : run.settings.font;
  const auto alias = run.settings.font_aliases.find(name);
  if (alias != run.settings.font_aliases.end()) name = alias->second;
  const FontRow* row = find_font(name);
  if (row == nullptr) row = find_font('0');
  int height = field.has_font ? field.font_height : run.settings.font_height;
  int width = field.has_font ? field.font_width : run.settings.font_width;
  if (field.has_font && height <= 0 && width <= 0) height = run.settings.font_height, width = run.settings.font_width;
  return resolve_font(*row, height, width, run.options.dots_per_mm);
}

// One line of a field block and where it starts.
struct BlockLine {
  std::u32string text;
  int indent = 0;
  bool ends_paragraph = false;  // justified (J) lines but the last of a paragraph fill the width
};

// Breaks text into the block's lines: at "\&", then between words to fit the width.
std::vector<BlockLine> wrap_text(FontLibrary& fonts, const TextStyle& style, const std::u32string& text, int width,
                                 int hang, std::size_t max_lines) {
  std::vector<BlockLine> lines;
  std::vector<std::u32string> paragraphs(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\\' && i + 1 < text.size() && text[i + 1] == U'&') {
      paragraphs.emplace_back();
      ++i;
    } else if (text[i] == U'\\' && i + 1 < text.size() && text[i + 1] == U'\\') {
      paragraphs.back().push_back(U'\\');
      ++i;
    } else {
      paragraphs.back().push_back(text[i]);
    }
  }
  for (const std::u32string& paragraph : paragraphs) {
    std::u32string line;
    std::size_t at = 0;
    auto push_line = [&](std::u32string done) {
      if (lines.size() < max_lines) lines.push_back({std::move(done), lines.empty() ? 0 : hang});
    };
    while (at <= paragraph.size() && lines.size() < max_lines) {
      std::size_t end = paragraph.find(U' ', at);
      if (end == std::u32string::npos) end = paragraph.size();
      const std::u32string word = paragraph.substr(at, end - at);
      const std::u32string joined = line.empty() ? word : line + U' ' + word;
      const int room = width - (lines.empty() ? 0 : hang);
      if (line.empty() || fonts.measure(style, joined) <= room) {
        line = joined;
      } else {
        push_line(line);
        line = word;
      }
      while (fonts.measure(style, line) > room && line.size() > 1 && lines.size() < max_lines) {  // a word wider than the block
        std::size_t fit = 1;
        while (fit < line.size() && fonts.measure(style, line.substr(0, fit + 1)) <= room) ++fit;
        push_line(line.substr(0, fit));
        line = line.substr(fit);
      }
      at = end + 1;
    }
    push_line(line);
    if (!lines.empty()) lines.back().ends_paragraph = true;
  }
  return lines;
}

// Paints a justified line: its words spread so that it fills the width.
void paint_justified(FontLibrary& fonts, Bitmap& box, const TextStyle& style, const BlockLine& line, int width,
                     int baseline) {
  std::vector<std::u32string> words;
  std::size_t at = 0;
  while (at <= line.text.size()) {
    std::size_t end = line.text.find(U' ', at);
    if (end == std::u32string::npos) end = line.text.size();
    if (end > at) words.push_back(line.text.substr(at, end - at));
    at = end + 1;
  }
  int inked = 0;
  for (const std::u32string& word : words) inked += fonts.measure(style, word);
  const int gaps = int(words.size()) - 1;
  const int room = std::max(0, width - line.indent - inked);
  int x = line.indent;
  for (std::size_t i = 0; i < words.size(); ++i) {
    fonts.paint_line(box, style, words[i], x, baseline);
    x += fonts.measure(style, words[i]) + (gaps > 0 ? room / gaps + (int(i) < room % gaps ? 1 : 0) : 0);
  }
}

// Paints one text field: a line, or a block of lines under ^FB / ^TB.
void paint_text(LabelRun& run, const Field& field, const std::u32string& text) {
  const TextStyle style = field_style(run, field);
  if (!run.fonts.has_face(style.row->face)) {
    report(run, field.offset, std::string("no font file for font ") + style.row->name + ": text not drawn");
    return;
  }
  const Rotation rotation = field.has_rotation ? field.rotation : run.settings.rotation;
  const Ink ink = field.reverse || run.settings.reverse_all ? Ink::Reverse : Ink::Black;
  const int ascent = run.fonts.ascent(style);
  const int longest = std::max(run.picture.bitmap.width, run.picture.bitmap.height) + style.height;
  std::vector<BlockLine> lines;
  int box_width = 0, line_height = style.height;
  if (field.block) {
    const int lines_allowed = field.block_height > 0 ? std::max(1, field.block_height / std::max(1, style.height))
                                                     : field.block_lines;
    line_height = std::max(1, style.height + field.block_spacing);
    const std::size_t fit = std::size_t(std::max(1, longest / line_height + 1));
    lines = wrap_text(run.fonts, style, text, std::max(1, field.block_width), field.block_hang,
                      std::min<std::size_t>(std::size_t(lines_allowed), fit));
    box_width = std::max(1, field.block_width);
  } else {
    lines.push_back({text, 0});
    box_width = run.fonts.measure(style, text);
  }
  box_width = std::clamp(box_width, 1, longest);
  int box_height = line_height * int(lines.size() - 1) + style.height;
  if (std::size_t(box_width / 8 + 1) * std::size_t(box_height) > kMaxTextBoxBytes) {
    report(run, field.offset, "text field of " + std::to_string(box_width) + " x " + std::to_string(box_height) +
                                  " dots is too large: not drawn");
    return;
  }
  run.text_dots += (long long)box_width * box_height;
  if (run.text_dots > kMaxTextDotsPerLabel) {
    if (!run.text_refused) report(run, field.offset, "the label's text is too large: the rest is not drawn");
    run.text_refused = true;
    return;
  }
  Bitmap box;
  if (!make_bitmap(box, box_width, box_height)) return;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int width = run.fonts.measure(style, lines[i].text);
    int left = lines[i].indent;
    if (field.block && field.block_justification == 'C') left = (box_width - width) / 2;
    if (field.block && field.block_justification == 'R') left = box_width - width;
    if (field.block && field.block_justification == 'J' && !lines[i].ends_paragraph) {
      paint_justified(run.fonts, box, style, lines[i], box_width, int(i) * line_height + ascent);
      continue;
    }
    run.fonts.paint_line(box, style, lines[i].text, left, int(i) * line_height + ascent);
  }
  int x = field.x, y = field.y;
  const int justification = field.justification >= 0 ? field.justification : run.settings.justification;
  if (justification == 1 && !field.block) {  // right-justified: the origin is the text's end
    long long dx = 0, dy = 0;
    rotate_vector(rotation, -box_width, 0, dx, dy);
    x = int(x + dx), y = int(y + dy);
  }
  const int last_baseline = line_height * int(lines.size() - 1) + ascent;
  paint_turned(run.picture.bitmap, box, rotation, x, y, 0, last_baseline, !field.baseline, ink);
  long long ex = 0, ey = 0;
  rotate_vector(rotation, box_width, 0, ex, ey);
  run.next_x = int(std::clamp<long long>(field.x + ex, -kMaxPosition, kMaxPosition));
  run.next_y = int(std::clamp<long long>(field.y + ey, -kMaxPosition, kMaxPosition));
}

// ---- Field data ------------------------------------------------------------------

// Decodes ^FH escapes: the indicator and two hex digits make a byte.
std::string decode_hex_escapes(LabelRun& run, const Field& field, const std::string& data) {
  std::string out;
  bool reported = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != field.hex_indicator) {
      out.push_back(data[i]);
      continue;
    }
    const auto digit = [&](std::size_t at) { return at < data.size() && std::isxdigit(static_cast<unsigned char>(data[at])); };
    if (digit(i + 1) && digit(i + 2)) {
      out.push_back(char(std::strtol(data.substr(i + 1, 2).c_str(), nullptr, 16)));
      i += 2;
    } else {
      if (!reported) report(run, field.data_offset, "^FH escape without two hex digits: drawn as written");
      reported = true;
      out.push_back(data[i]);
    }
  }
  return out;
}

// Adds amount to the number held by the digits of text at the positions
// the mask marks (all trailing digits when no mask), in base 10 or 16.
std::string increment_serial(const std::string& text, long long amount, const std::string& mask, bool keep_zeros) {
  std::string out = text;
  std::size_t end = out.size();
  std::size_t begin = end;
  int base = 10;
  if (!mask.empty()) {  // the mask is aligned to the data's right end
    const std::size_t offset = out.size() >= mask.size() ? out.size() - mask.size() : 0;
    for (std::size_t i = 0; i < mask.size() && offset + i < out.size(); ++i) {
      const char m = mask[i];
      if (m == 'd' || m == 'D' || m == 'h' || m == 'H') {
        if (begin == out.size()) begin = offset + i;
        end = offset + i + 1;
        if (m == 'h' || m == 'H') base = 16;
      }
    }
    if (begin >= end) return out;
  } else {
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(out[end - 1]))) --end;
    begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(out[begin - 1]))) --begin;
    if (begin == end) return out;
  }
  long long carry = amount;
  for (std::size_t i = end; i-- > begin && carry != 0;) {
    const int digit = std::isdigit(static_cast<unsigned char>(out[i])) ? out[i] - '0'
                      : std::isxdigit(static_cast<unsigned char>(out[i])) ? std::toupper(out[i]) - 'A' + 10 : 0;
    long long value = digit + carry % base;
    carry /= base;
    if (value < 0) value += base, carry -= 1;
    if (value >= base) value -= base, carry += 1;
    out[i] = "0123456789ABCDEF"[value];
  }
  if (!keep_zeros && mask.empty()) {  // without leading zeros the number is shown as it is
    std::size_t first = begin;
    while (first + 1 < end && out[first] == '0') ++first;
    for (std::size_t i = begin; i < first; ++i) out[i] = ' ';
  }
  return out;
}

// The field's data after ^FH, ^FN recall and serial numbering, as bytes.
std::string field_bytes(LabelRun& run, const Field& field) {
  std::string data = field.data;
  if (field.number >= 0 && run.recalled_values != nullptr) {
    const auto found = run.recalled_values->find(field.number);
    if (found != run.recalled_values->end()) data = found->second;
  }
  if (field.hex) data = decode_hex_escapes(run, field, data);
  if (field.serial) {
    const long long step = std::strtoll(field.serial_increment.c_str(), nullptr, 10);
    data = increment_serial(data, step * run.copy, field.serial_mask, field.serial_zeros);
  }
  return data;
}

// ^GS's symbols by their letters: registered, copyright, trademark, and the
// testing marks, drawn by name.
std::u32string graphic_symbols(const std::u32string& letters) {
  std::u32string text;
  for (char32_t c : letters) {
    switch (c) {
      case U'A': text += U'\u00AE'; break;
      case U'B': text += U'\u00A9'; break;
      case U'C': text += U'\u2122'; break;
      case U'D': text += U"UL"; break;
      case U'E': text += U"CSA"; break;
      default: break;
    }
  }
  return text;
}

// The field's data in Unicode, reporting invalid UTF-8.
std::u32string field_text(LabelRun& run, const Field& field) {
  bool invalid = false;
  std::u32string text = decode_field_text(field_bytes(run, field), run.settings.ci, invalid);
  if (field.symbol) text = graphic_symbols(text);
  if (invalid) report(run, field.data_offset, "field data is not valid UTF-8 under ^CI28: bad bytes drawn as U+FFFD");
  return text;
}

// Draws a barcode field with the barcode part, its text with our fonts.
void paint_barcode(LabelRun& run, const Field& field) {
  BarcodeField barcode;
  barcode.command = field.barcode;
  barcode.params = field.barcode_params;
  bool invalid = false;
  barcode.data = to_utf8(decode_field_text(field_bytes(run, field), run.settings.ci, invalid));
  barcode.module_width = run.settings.module_width;
  barcode.wide_ratio = run.settings.wide_ratio;
  barcode.default_height = run.settings.bar_height;
  const char orientation = barcode.params.empty() || barcode.params[0].empty() ? ' ' : char(std::toupper(barcode.params[0][0]));
  barcode.rotation = rotation_of(orientation, run.settings.rotation);
  barcode.x = field.x;
  barcode.y = field.y;
  barcode.origin_is_baseline = field.baseline;
  barcode.ink = field.reverse || run.settings.reverse_all ? Ink::Reverse : Ink::Black;
  barcode.dots_per_mm = run.options.dots_per_mm;
  barcode.text_height = field_style(run, field).height;
  // The interpretation line: a one-line block as wide as the symbol, centred,
  // its turned box's corner at the point the barcode part gives.
  const BarcodeTextPainter painter = [&run](const BarcodeText& text) {
    Field line;
    line.offset = run.field.offset;
    line.data_offset = run.field.offset;
    line.x = text.x;
    line.y = text.y;
    line.interpretation = true;
    line.font_height = std::max(1, text.height);
    line.has_rotation = true;
    line.rotation = text.rotation;
    line.reverse = run.field.reverse;
    if (text.width > 0) {
      line.block = true;
      line.block_width = text.width;
      line.block_lines = 1;
      line.block_justification = 'C';
    }
    bool invalid = false;
    paint_text(run, line, decode_field_text(text.text, 28, invalid));
  };
  const BarcodeOutcome outcome = draw_barcode(barcode, run.picture.bitmap, painter);
  if (!outcome.drawn) report(run, field.barcode_offset, "^" + field.barcode + " not drawn: " + outcome.error);
}

// Ends the field: draws its text or barcode, then starts a blank one.
void finish_field(LabelRun& run) {
  Field& field = run.field;
  if (!run.recall.empty() && field.number >= 0 && field.has_data) {  // data for the recalled format
    run.field_values[field.number] = field.data;
  } else if (field.has_data || field.serial) {
    if (field.serial) run.serial_used = true;
    if (count_field(run, field.data_offset)) {
      if (!field.barcode.empty()) paint_barcode(run, field);
      else paint_text(run, field, field_text(run, field));
    }
  }
  Field fresh;
  fresh.x = field.x;
  fresh.y = field.y;
  field = fresh;
}

// ---- Handlers ------------------------------------------------------------------------

// ^FO: field origin, its top-left corner.
void on_field_origin(LabelRun& run, const Args& args) { set_origin(run, args, false); }

// ^FT: field typeset, its baseline's left end; without a position it follows the last field.
void on_field_typeset(LabelRun& run, const Args& args) { set_origin(run, args, true); }

// ^FD / ^FV: field data.
void on_field_data(LabelRun& run, const Args& args) {
  run.field.has_data = true;
  run.field.data = args.command.params;
  run.field.data_offset = args.command.offset;
}

// ^FS: field separator.
void on_field_separator(LabelRun& run, const Args&) { finish_field(run); }

// ^FH: hex escapes in the field data, with their indicator.
void on_field_hex(LabelRun& run, const Args& args) {
  run.field.hex = true;
  run.field.hex_indicator = args.command.params.empty() ? '_' : args.command.params[0];
}

// ^FR: the field reverses what it is drawn over.
void on_field_reverse(LabelRun& run, const Args&) { run.field.reverse = true; }

// ^FB: field block: width, lines, line spacing, justification, hanging indent.
void on_field_block(LabelRun& run, const Args& args) {
  Field& field = run.field;
  field.block = true;
  field.block_width = measure(run, args.number(0, 0), 0, kMaxPosition);
  field.block_lines = args.whole(1, 1, 1, 9999);
  field.block_spacing = measure(run, args.number(2, 0), -9999, 9999);
  field.block_justification = args.letter(3, 'L');
  field.block_hang = measure(run, args.number(4, 0), 0, 9999);
}

// ^TB: text block: orientation, width, height.
void on_text_block(LabelRun& run, const Args& args) {
  Field& field = run.field;
  field.block = true;
  field.has_rotation = args.has(0) || field.has_rotation;
  if (args.has(0)) field.rotation = rotation_of(args.letter(0, 'N'), run.settings.rotation);
  field.block_width = measure(run, args.number(1, 0), 0, kMaxPosition);
  field.block_height = measure(run, args.number(2, 0), 0, kMaxPosition);
  field.block_lines = 9999;
}

// ^FN: field number (a variable of a stored format).
void on_field_number(LabelRun& run, const Args& args) { run.field.number = args.whole(0, 0, 0, 9999); }

// ^FW: default field orientation and justification. Written inside a field
// after its ^A, it turns that field too (as the reference pictures show).
void on_field_default(LabelRun& run, const Args& args) {
  run.settings.rotation = rotation_of(args.letter(0, 'N'), run.settings.rotation);
  if (args.has(0) && run.field.has_rotation) run.field.rotation = run.settings.rotation;
  if (args.has(1)) run.settings.justification = args.whole(1, 0, 0, 2);
}

// ^A: the field's font, orientation, height and width.
void on_font(LabelRun& run, const Args& args) {
  Field& field = run.field;
  field.has_font = true;
  field.font = args.letter(0, '0');
  std::size_t at = 1;
  if (field.font == '@') field.font = '0';  // ^A@: a named font, drawn as font 0
  field.has_rotation = args.has(at);
  field.rotation = rotation_of(args.letter(at, 'N'), run.settings.rotation);
  field.font_height = measure(run, args.number(at + 1, 0), 0, kMaxPosition);
  field.font_width = measure(run, args.number(at + 2, 0), 0, kMaxPosition);
  if (std::max(field.font_height, field.font_width) > kMaxCharacterDots)
    report(run, args.command.offset, "character size over " + std::to_string(kMaxCharacterDots) + " dots: drawn at " +
                                         std::to_string(kMaxCharacterDots));
}

// ^CF: default font, height and width; a height without a width makes the
// width follow it (font 0 as wide as high, a bitmap font by the same magnification).
void on_change_font(LabelRun& run, const Args& args) {
  Persistent& s = run.settings;
  if (args.has(0)) s.font = args.letter(0, 'A');
  if (s.font == '@') s.font = '0';
  const int height = measure(run, args.number(1, 0), 0, kMaxPosition);
  const int width = measure(run, args.number(2, 0), 0, kMaxPosition);
  if (height > 0) s.font_height = height, s.font_width = width;
  else if (width > 0) s.font_width = width;
}

// ^CW: a font letter for a named font: drawn by font 0.
void on_font_name(LabelRun& run, const Args& args) {
  if (args.has(0)) run.settings.font_aliases[args.letter(0, 'A')] = '0';
}

// A module width written in the ZPL's dots, in whole printer dots (at least 1).
int scaled_module(const Persistent& settings, int written) {
  return std::max(1, int(std::lround(written * settings.dot_scale)));
}

// ^BY: barcode module width, wide-to-narrow ratio, height.
void on_barcode_defaults(LabelRun& run, const Args& args) {
  const int written = args.whole(0, 0, 0, 10);  // 0: omitted, the width in force stays
  if (written > 0) run.settings.module_width = scaled_module(run.settings, written);
  run.settings.wide_ratio = std::clamp(args.number(1, run.settings.wide_ratio), 2.0, 3.0);
  run.settings.bar_height = measure(run, args.number(2, run.settings.bar_height), 1, kMaxPosition);
}

// ^LH: label home.
void on_label_home(LabelRun& run, const Args& args) {
  run.settings.home_x = measure(run, args.number(0, 0), 0, kMaxPosition);
  run.settings.home_y = measure(run, args.number(1, 0), 0, kMaxPosition);
}

// ^LS: label shift, dots to the left.
void on_label_shift(LabelRun& run, const Args& args) { run.settings.shift = args.whole(0, 0, -9999, 9999); }

// ^LT: label top, dots down.
void on_label_top(LabelRun& run, const Args& args) { run.settings.top = args.whole(0, 0, -120, 120); }

// ^PW / ^LL: read before drawing (the label's size); kept here for the labels after.
void on_print_width(LabelRun& run, const Args& args) { run.settings.width = measure(run, args.number(0, 0), 0, kMaxBitmapSide); }
void on_label_length(LabelRun& run, const Args& args) { run.settings.height = measure(run, args.number(0, 0), 0, kMaxBitmapSide); }

// ^PO: print orientation, N or I.
void on_print_orientation(LabelRun& run, const Args& args) { run.settings.inverted = args.letter(0, 'N') == 'I'; }

// ^PM: mirror image, Y or N.
void on_mirror(LabelRun& run, const Args& args) { run.settings.mirrored = args.letter(0, 'N') == 'Y'; }

// ^LR: reverse print of every field, Y or N.
void on_label_reverse(LabelRun& run, const Args& args) { run.settings.reverse_all = args.letter(0, 'N') == 'Y'; }

// ^MU: units of measure (dots, inches, millimetres), with a dot conversion.
void on_units(LabelRun& run, const Args& args) {
  const double dpmm = run.options.dots_per_mm;
  switch (args.letter(0, 'D')) {
    case 'I': run.settings.unit = dpmm * 25.4; break;
    case 'M': run.settings.unit = dpmm; break;
    default: {  // the document's own dot conversion wins over the made-for scale
      const double from = args.number(1, 0), to = args.number(2, 0);
      run.settings.unit = from > 0 && to > 0 ? std::clamp(to / from, 0.1, 10.0) : run.settings.dot_scale;
    }
  }
}

// ^CI: character set.
void on_character_set(LabelRun& run, const Args& args) {
  const int ci = args.whole(0, 0, 0, 99);
  if (ci > 13 && ci != 27 && (ci < 28 || ci > 30))
    report(run, args.command.offset, "^CI" + std::to_string(ci) + " is read as code page 850");
  run.settings.ci = ci;
}

// ^PQ: quantity.
void on_quantity(LabelRun& run, const Args& args) {
  run.picture.quantity = (long long)std::clamp(args.number(0, 1), 1.0, 99999999.0);
}

// ^SN: serial number: start, increment, leading zeros.
void on_serial_number(LabelRun& run, const Args& args) {
  Field& field = run.field;
  field.serial = true;
  field.has_data = true;
  field.data = args.text(0);
  field.data_offset = args.command.offset;
  field.serial_increment = args.has(1) ? args.text(1) : "1";
  field.serial_zeros = args.letter(2, 'N') == 'Y';
}

// ^SF: serialization of the field data by a mask and an increment.
void on_serial_field(LabelRun& run, const Args& args) {
  run.field.serial = true;
  run.field.serial_mask = args.text(0);
  run.field.serial_increment = args.has(1) ? args.text(1) : "1";
}

// ^GB: graphic box: width, height, thickness, colour, rounding.
void on_box(LabelRun& run, const Args& args) {
  if (!count_field(run, args.command.offset)) return;
  const int thickness = measure(run, args.number(2, 1), 1, kMaxShapeSide);
  const int width = measure(run, args.number(0, thickness), 1, kMaxShapeSide);
  const int height = measure(run, args.number(1, thickness), 1, kMaxShapeSide);
  paint_box(run.picture.bitmap, run.field.x, run.field.y, width, height, thickness, args.whole(4, 0, 0, 8),
            field_ink(run, args.letter(3, 'B')));
}

// ^GC: graphic circle: diameter, thickness, colour.
void on_circle(LabelRun& run, const Args& args) {
  if (!count_field(run, args.command.offset)) return;
  const int diameter = measure(run, args.number(0, 3), 1, 4095);
  const int thickness = measure(run, args.number(1, 1), 1, 4095);
  paint_ellipse(run.picture.bitmap, run.field.x, run.field.y, diameter, diameter, thickness, field_ink(run, args.letter(2, 'B')));
}

// ^GE: graphic ellipse: width, height, thickness, colour.
void on_ellipse(LabelRun& run, const Args& args) {
  if (!count_field(run, args.command.offset)) return;
  const int thickness = measure(run, args.number(2, 1), 1, 4095);
  const int width = measure(run, args.number(0, thickness), 1, 4095);
  const int height = measure(run, args.number(1, thickness), 1, 4095);
  paint_ellipse(run.picture.bitmap, run.field.x, run.field.y, width, height, thickness, field_ink(run, args.letter(3, 'B')));
}

// ^GD: graphic diagonal line: width, height, thickness, colour, R or L.
void on_diagonal(LabelRun& run, const Args& args) {
  if (!count_field(run, args.command.offset)) return;
  const int thickness = measure(run, args.number(2, 1), 1, kMaxShapeSide);
  const int width = measure(run, args.number(0, thickness), 1, kMaxShapeSide);
  const int height = measure(run, args.number(1, thickness), 1, kMaxShapeSide);
  paint_diagonal(run.picture.bitmap, run.field.x, run.field.y, width, height, thickness, args.letter(4, 'R') == 'R',
                 field_ink(run, args.letter(3, 'B')));
}

// ^GS: graphic symbol (®, ©, ™…) as text of font 0: orientation, height, width.
void on_symbol(LabelRun& run, const Args& args) {
  run.field.has_font = true;
  run.field.font = '0';
  run.field.has_rotation = args.has(0);
  run.field.rotation = rotation_of(args.letter(0, 'N'), run.settings.rotation);
  run.field.font_height = measure(run, args.number(1, 0), 0, kMaxPosition);
  run.field.font_width = measure(run, args.number(2, 0), 0, kMaxPosition);
  run.field.symbol = true;
}

// The parameters of a graphic: its first `skip` fields, then the data.
struct GraphicParams {
  std::vector<std::string> fields;
  std::string data;
};

// Splits a graphic command's text into count leading fields and its data.
GraphicParams split_graphic(const Command& command, int count) {
  GraphicParams out;
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t end = command.params.find(command.delimiter, at);
    if (end == std::string::npos) {
      out.fields.push_back(command.params.substr(std::min(at, command.params.size())));
      at = command.params.size();
      continue;
    }
    out.fields.push_back(command.params.substr(at, end - at));
    at = end + 1;
  }
  out.data = command.params.substr(std::min(at, command.params.size()));
  return out;
}

// A whole number from text, or fallback.
long long whole_number(const std::string& text, long long fallback) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return fallback;
  return std::strtoll(text.c_str(), nullptr, 10);
}

// Paints a graphic magnified mx by my; in ZPL made for another resolution,
// resampled (nearest dot) to the printer's dots first, within the bound on
// decoded graphics (beyond it, painted at its own dots and reported).
void paint_scaled_graphic(LabelRun& run, const GraphicImage& image, int x, int y, int mx, int my) {
  const double scale = run.settings.dot_scale;
  mx = std::clamp(mx, 1, 10), my = std::clamp(my, 1, 10);
  if (scale == 1.0 || image.rows <= 0 || image.bytes_per_row <= 0) {
    paint_graphic(run.picture.bitmap, image, x, y, mx, my, field_ink(run, 'B'));
    return;
  }
  const long long width = std::max(1LL, std::llround((long long)image.bytes_per_row * 8 * mx * scale));
  const long long rows = std::max(1LL, std::llround((long long)image.rows * my * scale));
  const long long stride = (width + 7) / 8;
  if (width > kMaxBitmapSide || rows > kMaxBitmapSide || (unsigned long long)(stride * rows) > kMaxGraphicBytes) {
    report(run, run.field.offset, "graphic too large to scale to the printer's resolution: drawn at its own dots");
    paint_graphic(run.picture.bitmap, image, x, y, mx, my, field_ink(run, 'B'));
    return;
  }
  GraphicImage scaled;
  scaled.bytes_per_row = int(stride);
  scaled.rows = int(rows);
  scaled.bits.assign(std::size_t(stride * rows), 0);
  const double per_column = mx * scale, per_row = my * scale;
  for (long long row = 0; row < rows; ++row) {
    const long long from_row = std::min<long long>(image.rows - 1, (long long)(row / per_row));
    const std::uint8_t* from = image.bits.data() + std::size_t(from_row) * std::size_t(image.bytes_per_row);
    std::uint8_t* to = scaled.bits.data() + std::size_t(row * stride);
    for (long long column = 0; column < width; ++column) {
      const long long from_column = std::min<long long>((long long)image.bytes_per_row * 8 - 1, (long long)(column / per_column));
      if ((from[from_column / 8] >> (7 - from_column % 8)) & 1) to[column / 8] |= std::uint8_t(0x80 >> (column % 8));
    }
  }
  paint_graphic(run.picture.bitmap, scaled, x, y, 1, 1, field_ink(run, 'B'));
}

// ^GF: graphic field: form A, B or C, bytes sent, total bytes, bytes per row, data.
void on_graphic_field(LabelRun& run, const Args& args) {
  if (!count_field(run, args.command.offset)) return;
  const GraphicParams params = split_graphic(args.command, 4);
  const char form = params.fields[0].empty() ? 'A' : char(std::toupper(static_cast<unsigned char>(params.fields[0][0])));
  const long long total = whole_number(params.fields[2], 0), row = whole_number(params.fields[3], 0);
  GraphicImage image;
  const std::string problem = decode_graphic(params.data, form == 'A' ? GraphicEncoding::Hex : GraphicEncoding::Binary,
                                             total, row, image);
  if (!problem.empty()) report(run, args.command.offset, "^GF: " + problem);
  paint_scaled_graphic(run, image, run.field.x, run.field.y, 1, 1);
}

// Keeps a graphic under its name, within the stream's bound on stored graphics.
void store_graphic(LabelRun& run, std::size_t offset, const std::string& name, GraphicImage image) {
  Stream& stream = run.stream;
  const auto old = stream.graphics.find(name);
  if (old != stream.graphics.end()) stream.graphic_bytes -= old->second.bits.size(), stream.graphics.erase(old);
  if (stream.graphic_bytes + image.bits.size() > kMaxStoredGraphicBytes) {
    report(run, offset, "stored graphics over " + std::to_string(kMaxStoredGraphicBytes >> 20) + " MiB: " + name + " not kept");
    return;
  }
  stream.graphic_bytes += image.bits.size();
  stream.graphics[name] = std::move(image);
}

// ~DG: download graphic: name, total bytes, bytes per row, hex data.
void on_download_graphic(LabelRun& run, const Args& args) {
  const GraphicParams params = split_graphic(args.command, 3);
  GraphicImage image;
  const std::string problem = decode_graphic(params.data, GraphicEncoding::Hex, whole_number(params.fields[1], 0),
                                             whole_number(params.fields[2], 0), image);
  if (!problem.empty()) report(run, args.command.offset, "~DG: " + problem);
  if (image.rows > 0) store_graphic(run, args.command.offset, object_name(params.fields[0]), std::move(image));
}

// ~DY: download objects: graphics (extension G) in hex or binary; others are not kept.
void on_download_object(LabelRun& run, const Args& args) {
  const GraphicParams params = split_graphic(args.command, 5);
  const char format = params.fields[1].empty() ? 'A' : char(std::toupper(static_cast<unsigned char>(params.fields[1][0])));
  const char extension = params.fields[2].empty() ? 'G' : char(std::toupper(static_cast<unsigned char>(params.fields[2][0])));
  if (extension != 'G' || (format != 'A' && format != 'B')) {
    report(run, args.command.offset, "~DY object of format " + params.fields[1] + " and extension " + params.fields[2] +
                                         " is not kept (only graphics in hex or binary)");
    return;
  }
  const long long total = whole_number(params.fields[3], 0), row = whole_number(params.fields[4], 0);
  GraphicImage image;
  const std::string problem =
      decode_graphic(params.data, format == 'A' ? GraphicEncoding::Hex : GraphicEncoding::Binary, total, row, image);
  if (!problem.empty()) report(run, args.command.offset, "~DY: " + problem);
  if (image.rows > 0) store_graphic(run, args.command.offset, object_name(params.fields[0]), std::move(image));
}

// Paints a stored graphic at x, y, magnified; reports one that is not stored.
void recall_graphic(LabelRun& run, const Args& args, const std::string& name, int x, int y, int mx, int my) {
  if (!count_field(run, args.command.offset)) return;
  const auto found = run.stream.graphics.find(object_name(name));
  if (found == run.stream.graphics.end()) {
    report(run, args.command.offset, "graphic " + name + " is not stored: not drawn");
    return;
  }
  paint_scaled_graphic(run, found->second, x, y, mx, my);
}

// ^XG: recall graphic: name, magnification x and y.
void on_recall_graphic(LabelRun& run, const Args& args) {
  recall_graphic(run, args, args.text(0), run.field.x, run.field.y, args.whole(1, 1, 1, 10), args.whole(2, 1, 1, 10));
}

// ^IM: image move: a stored graphic at the field origin.
void on_image_move(LabelRun& run, const Args& args) { recall_graphic(run, args, args.text(0), run.field.x, run.field.y, 1, 1); }

// ^IL: image load: a stored graphic at the label's top-left.
void on_image_load(LabelRun& run, const Args& args) { recall_graphic(run, args, args.text(0), 0, 0, 1, 1); }

// ^ID / ^EG: delete stored graphics ("*" for all).
void on_delete_object(LabelRun& run, const Args& args) {
  const std::string name = object_name(args.text(0));
  for (auto it = run.stream.graphics.begin(); it != run.stream.graphics.end();) {
    if (name.empty() || name == "*" || it->first == name) {
      run.stream.graphic_bytes -= it->second.bits.size();
      it = run.stream.graphics.erase(it);
    } else {
      ++it;
    }
  }
}

// ^DF: download format: the rest of the label is stored under the name, not drawn.
void on_download_format(LabelRun& run, const Args&) { run.stores_format = true; }

// ^XF: recall format: drawn at the end of the label with its ^FN fields filled.
void on_recall_format(LabelRun& run, const Args& args) { run.recall = object_name(args.text(0)); }

// Printer settings: kept for the caller, not drawn.
void on_setting(LabelRun& run, const Args& args) {
  run.picture.settings.push_back(Setting{std::string(1, args.command.prefix) + args.command.name, args.command.params,
                                         args.command.offset});
}

// Commands that change nothing in the picture (comments, ^XA…).
void on_nothing(LabelRun&, const Args&) {}

// The command table: every command the interpreter knows.
const CommandRow kCommands[] = {
    {"^FO", "0,0", on_field_origin, Scope::Label},
    {"^FT", "", on_field_typeset, Scope::Label},
    {"^FD", "", on_field_data, Scope::Label},
    {"^FV", "", on_field_data, Scope::Label},
    {"^FS", "", on_field_separator, Scope::Label},
    {"^FH", "", on_field_hex, Scope::Label},
    {"^FR", "", on_field_reverse, Scope::Label},
    {"^FB", "0,1,0,L,0", on_field_block, Scope::Label},
    {"^TB", "", on_text_block, Scope::Label},
    {"^FN", "0", on_field_number, Scope::Label},
    {"^FW", "", on_field_default, Scope::Label},
    {"^FX", "", on_nothing, Scope::Anywhere},
    {"^A", "", on_font, Scope::Label},
    {"^CF", "", on_change_font, Scope::Label},
    {"^CW", "", on_font_name, Scope::Anywhere},
    {"^BY", "", on_barcode_defaults, Scope::Label},
    {"^LH", "0,0", on_label_home, Scope::Label},
    {"^LS", "0", on_label_shift, Scope::Anywhere},
    {"^LT", "0", on_label_top, Scope::Anywhere},
    {"^PW", "", on_print_width, Scope::Anywhere},
    {"^LL", "", on_label_length, Scope::Anywhere},
    {"^PO", "N", on_print_orientation, Scope::Anywhere},
    {"^PM", "N", on_mirror, Scope::Anywhere},
    {"^LR", "N", on_label_reverse, Scope::Anywhere},
    {"^MU", "D", on_units, Scope::Anywhere},
    {"^CI", "0", on_character_set, Scope::Anywhere},
    {"^PQ", "1", on_quantity, Scope::Label},
    {"^SN", "1,1,N", on_serial_number, Scope::Label},
    {"^SF", "", on_serial_field, Scope::Label},
    {"^GB", "", on_box, Scope::Label},
    {"^GC", "", on_circle, Scope::Label},
    {"^GE", "", on_ellipse, Scope::Label},
    {"^GD", "", on_diagonal, Scope::Label},
    {"^GS", "", on_symbol, Scope::Label},
    {"^GF", "", on_graphic_field, Scope::Label},
    {"~DG", "", on_download_graphic, Scope::Anywhere},
    {"~DY", "", on_download_object, Scope::Anywhere},
    {"^XG", "", on_recall_graphic, Scope::Label},
    {"^IM", "", on_image_move, Scope::Label},
    {"^IL", "", on_image_load, Scope::Label},
    {"^ID", "", on_delete_object, Scope::Anywhere},
    {"~EG", "", on_delete_object, Scope::Anywhere},
    {"^DF", "", on_download_format, Scope::Label},
    {"^XF", "", on_recall_format, Scope::Label},
    {"^CC", "", on_nothing, Scope::Anywhere},
    {"~CC", "", on_nothing, Scope::Anywhere},
    {"^CT", "", on_nothing, Scope::Anywhere},
    {"~CT", "", on_nothing, Scope::Anywhere},
    {"^CD", "", on_nothing, Scope::Anywhere},
    {"~CD", "", on_nothing, Scope::Anywhere},
    {"^XA", "", on_nothing, Scope::Anywhere},
    {"^XZ", "", on_nothing, Scope::Anywhere},
    {"^FP", "", on_nothing, Scope::Label},
    {"^FM", "", on_nothing, Scope::Label},
    {"^FC", "", on_nothing, Scope::Label},
    {"^FA", "", on_nothing, Scope::Label},
    {"^FL", "", on_nothing, Scope::Label},
    // Printer settings: read and kept.
    {"^PR", "", on_setting, Scope::Anywhere},
    {"~SD", "", on_setting, Scope::Anywhere},
    {"^MD", "", on_setting, Scope::Anywhere},
    {"^MN", "", on_setting, Scope::Anywhere},
    {"^MM", "", on_setting, Scope::Anywhere},
    {"^MT", "", on_setting, Scope::Anywhere},
    {"^MF", "", on_setting, Scope::Anywhere},
    {"^MC", "", on_setting, Scope::Anywhere},
    {"^MP", "", on_setting, Scope::Anywhere},
    {"^JU", "", on_setting, Scope::Anywhere},
    {"^JM", "", on_setting, Scope::Anywhere},
    {"^JZ", "", on_setting, Scope::Anywhere},
    {"^JJ", "", on_setting, Scope::Anywhere},
    {"^JT", "", on_setting, Scope::Anywhere},
    {"^JS", "", on_setting, Scope::Anywhere},
    {"~JS", "", on_setting, Scope::Anywhere},
    {"~TA", "", on_setting, Scope::Anywhere},
    {"~JA", "", on_setting, Scope::Anywhere},
    {"~JC", "", on_setting, Scope::Anywhere},
    {"~JD", "", on_setting, Scope::Anywhere},
    {"~JE", "", on_setting, Scope::Anywhere},
    {"~JL", "", on_setting, Scope::Anywhere},
    {"~JR", "", on_setting, Scope::Anywhere},
    {"~JO", "", on_setting, Scope::Anywhere},
    {"~JF", "", on_setting, Scope::Anywhere},
    {"~PS", "", on_setting, Scope::Anywhere},
    {"~PH", "", on_setting, Scope::Anywhere},
    {"~PP", "", on_setting, Scope::Anywhere},
    {"^PP", "", on_setting, Scope::Anywhere},
    {"^PF", "", on_setting, Scope::Anywhere},
    {"^PH", "", on_setting, Scope::Anywhere},
    {"^PA", "", on_setting, Scope::Anywhere},
    {"^SZ", "", on_setting, Scope::Anywhere},
    {"^SS", "", on_setting, Scope::Anywhere},
    {"^SL", "", on_setting, Scope::Anywhere},
    {"^ST", "", on_setting, Scope::Anywhere},
    {"^KL", "", on_setting, Scope::Anywhere},
    {"^KP", "", on_setting, Scope::Anywhere},
    {"^KD", "", on_setting, Scope::Anywhere},
    {"^KN", "", on_setting, Scope::Anywhere},
    {"^HH", "", on_setting, Scope::Anywhere},
    {"~HS", "", on_setting, Scope::Anywhere},
    {"~HI", "", on_setting, Scope::Anywhere},
    {"~HM", "", on_setting, Scope::Anywhere},
    {"~HD", "", on_setting, Scope::Anywhere},
    {"~HQ", "", on_setting, Scope::Anywhere},
    {"~WC", "", on_setting, Scope::Anywhere},
    {"~RO", "", on_setting, Scope::Anywhere},
    {"^WD", "", on_setting, Scope::Anywhere},
    {"^XB", "", on_setting, Scope::Label},
};

// The row of a command, or nullptr when it is not in the table.
const CommandRow* find_command(const Command& command) {
  const std::string name = std::string(1, command.prefix) + command.name;
  for (const CommandRow& row : kCommands)
    if (name == row.name) return &row;
  return nullptr;
}

// The parameters of a barcode command written in dots (bar heights, module
// sizes), by position; the others are counts, letters and ratios.
struct DotParams {
  const char* command;
  std::vector<int> positions;
};
const DotParams kBarcodeDotParams[] = {
    {"BC", {1}}, {"B3", {2}}, {"BE", {1}}, {"B8", {1}}, {"BU", {1}}, {"B9", {1}}, {"B2", {1}}, {"BA", {1}},
    {"BK", {2}}, {"BI", {1}}, {"BJ", {1}}, {"BZ", {1}}, {"B1", {2}}, {"BS", {1}}, {"BL", {1}}, {"BM", {2}},
    {"BP", {2}}, {"B4", {1}}, {"BB", {1}}, {"B7", {1}}, {"BF", {1}}, {"BX", {1}}, {"BQ", {2}}, {"BO", {1}},
    {"B0", {1}}, {"BR", {2, 3, 4}},
};

// A barcode written for another resolution: its dot parameters in whole
// printer dots (a module never below one dot).
void scale_barcode_params(const Persistent& settings, const std::string& command, std::vector<std::string>& params) {
  for (const DotParams& row : kBarcodeDotParams) {
    if (command != row.command) continue;
    for (int at : row.positions) {
      if (std::size_t(at) >= params.size() || params[at].empty()) continue;
      char* end = nullptr;
      const long written = std::strtol(params[at].c_str(), &end, 10);
      if (end == params[at].c_str() || *end != '\0' || written < 1 || written > kMaxPosition) continue;
      params[at] = std::to_string(std::min(kMaxPosition, scaled_module(settings, int(written))));
    }
    return;
  }
}

// ^B commands: the field becomes a barcode of the barcode part.
void start_barcode(LabelRun& run, const Command& command) {
  run.field.barcode = command.name;
  run.field.barcode_params = split(command.params, command.delimiter);
  run.field.barcode_offset = command.offset;
  if (run.settings.dot_scale != 1.0) scale_barcode_params(run.settings, run.field.barcode, run.field.barcode_params);
}

// Runs one command of a label.
void run_command(LabelRun& run, const Command& command) {
  if (const CommandRow* row = find_command(command)) {
    row->handler(run, make_args(command, *row));
    return;
  }
  if (command.prefix == '^' && command.name.size() == 2 && command.name[0] == 'B' && is_barcode_command(command.name)) {
    start_barcode(run, command);
    return;
  }
  report(run, command.offset, "unknown command " + std::string(1, command.prefix) + command.name + ": ignored");
}

void run_commands(LabelRun& run, const std::vector<Command>& commands, std::size_t begin, std::size_t end);

// Draws the recalled format (^XF) with the label's ^FN values.
void draw_recalled(LabelRun& run, std::size_t offset) {
  const std::string name = run.recall;
  run.recall.clear();
  const auto found = run.stream.formats.find(name);
  if (found == run.stream.formats.end()) {
    report(run, offset, "format " + name + " is not stored: not drawn");
    return;
  }
  if (run.depth >= kMaxRecallDepth || run.recalling.count(name) != 0) {
    report(run, offset, "format " + name + " recalls itself: not drawn again");
    return;
  }
  const std::map<int, std::string> values = run.field_values;
  const std::vector<Command> commands = found->second;  // a copy: the format may be stored again meanwhile
  const std::map<int, std::string>* outer = run.recalled_values;
  run.recalled_values = &values;
  run.recalling.insert(name);
  ++run.depth;
  run_commands(run, commands, 0, commands.size());
  --run.depth;
  run.recalling.erase(name);
  run.recalled_values = outer;
}

// Runs commands [begin, end) of a label, then what ^XF recalled.
void run_commands(LabelRun& run, const std::vector<Command>& commands, std::size_t begin, std::size_t end) {
  std::size_t recall_offset = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const Command& command = commands[i];
    if (command.prefix == '^' && command.name == "DF") {
      std::size_t first = i + 1;
      if (first < end && commands[first].name == "FS") ++first;  // ^DF's own ^FS
      const std::size_t count = std::min(end - first, kMaxStoredFormatCommands);
      if (end - first > kMaxStoredFormatCommands) report(run, command.offset, "stored format cut to its first commands");
      run.stream.formats[object_name(command.params)] =
          std::vector<Command>(commands.begin() + std::ptrdiff_t(first), commands.begin() + std::ptrdiff_t(first + count));
      run.stores_format = true;
      return;
    }
    if (command.prefix == '^' && command.name == "XF") recall_offset = command.offset;
    run_command(run, command);
  }
  finish_field(run);
  if (!run.recall.empty()) draw_recalled(run, recall_offset);
}

// The label's size in dots: the caller's, else its ^PW / ^LL, else 4 x 6 in.
void label_size(const std::vector<Command>& commands, std::size_t begin, std::size_t end, const Persistent& settings,
                const RenderOptions& options, int& width, int& height) {
  int pw = settings.width, ll = settings.height;
  for (std::size_t i = begin; i < end; ++i) {
    const Command& c = commands[i];
    if (c.prefix != '^' || (c.name != "PW" && c.name != "LL")) continue;
    const long long value = whole_number(c.params, -1);
    if (value <= 0) continue;
    (c.name == "PW" ? pw : ll) = int(std::min<long long>(value, kMaxBitmapSide + 1));
  }
  const int default_width = int(std::lround(4 * 25.4 * options.dots_per_mm));
  const int default_height = int(std::lround(6 * 25.4 * options.dots_per_mm));
  width = options.width_dots > 0 ? options.width_dots : pw > 0 ? pw : default_width;
  height = options.height_dots > 0 ? options.height_dots : ll > 0 ? ll : default_height;
}

// Clears what lies right of the print width (^PW) on a wider picture: the
// printer draws nothing there.
void clear_past_print_width(Bitmap& bitmap, int print_width) {
  if (print_width > 0 && print_width < bitmap.width)
    paint_rect(bitmap, print_width, 0, bitmap.width - print_width, bitmap.height, Ink::White);
}

// A label narrower than the picture lies in its middle (as the reference
// pictures show a ^PW narrower than their 4 in): moved right by half the
// difference, before any turn.
void centre_print_width(Bitmap& bitmap, int print_width) {
  if (print_width > 0 && print_width < bitmap.width) shift_right(bitmap, (bitmap.width - print_width) / 2);
}

// Whether a command draws only inside a label.
bool label_only(const Command& command) {
  const CommandRow* row = find_command(command);
  return row == nullptr ? command.prefix == '^' : row->scope == Scope::Label;
}

// A drawn picture to the caller's sink, or kept in the result.
void hand_over(const RenderOptions& options, RenderResult& result, LabelPicture& picture) {
  if (!options.picture_sink) {
    result.pictures.push_back(std::move(picture));
    return;
  }
  if (!options.picture_sink(picture)) result.stopped = true;
}

// Draws one label (the commands between ^XA at begin and ^XZ at end), each copy its own picture when serial fields change.
void draw_label(const std::vector<Command>& commands, std::size_t begin, std::size_t end, std::size_t label_end,
                int number, const RenderOptions& options, Stream& stream, FontLibrary& fonts, RenderResult& result) {
  const Persistent before = stream.persistent;
  const auto stored_before = stream.graphics.size();
  (void)stored_before;
  long long copies = 1;
  for (int copy = 0; copy < copies; ++copy) {
    stream.persistent = before;
    LabelPicture picture;
    picture.label = number;
    picture.copy = copy;
    picture.offset = commands[begin].offset;
    picture.length = label_end - picture.offset;
    if (copy == 0) picture.settings = std::move(stream.pending_settings);
    stream.pending_settings.clear();
    int width = 0, height = 0;
    label_size(commands, begin, end, stream.persistent, options, width, height);
    LabelRun run(options, stream, fonts, result, picture, copy);
    if (!make_bitmap(picture.bitmap, width, height)) {
      report(run, picture.offset, "label of " + std::to_string(width) + " x " + std::to_string(height) +
                                      " dots is over the " + std::to_string(kMaxBitmapBytes >> 20) + " MiB drawn: not drawn");
      if (copy == 0) hand_over(options, result, picture);
      return;
    }
    run_commands(run, commands, begin + 1, end);
    if (run.stores_format) return;
    clear_past_print_width(picture.bitmap, stream.persistent.width);
    centre_print_width(picture.bitmap, stream.persistent.width);
    picture.serial = run.serial_used;
    picture.print_width = stream.persistent.width;
    picture.label_length = stream.persistent.height;
    picture.inverted = stream.persistent.inverted;
    picture.mirrored = stream.persistent.mirrored;
    if (picture.mirrored) mirror(picture.bitmap);
    if (picture.inverted) turn_half(picture.bitmap);
    if (copy == 0 && run.serial_used && picture.quantity > 1) {
      copies = std::min<long long>(picture.quantity, std::max(1, options.max_pictures_per_label));
      if (picture.quantity > copies)
        report(run, picture.offset, "^PQ " + std::to_string(picture.quantity) + " with serial fields: the first " +
                                        std::to_string(copies) + " copies are drawn");
    }
    hand_over(options, result, picture);
    if (result.stopped) return;
  }
}

// Runs a command between labels: settings, downloads; drawing commands are reported.
void run_between_labels(const Command& command, const RenderOptions& options, Stream& stream, FontLibrary& fonts,
                        RenderResult& result, int next_label) {
  LabelPicture scratch;
  scratch.label = next_label;
  LabelRun run(options, stream, fonts, result, scratch, 0);
  if (label_only(command)) {
    const CommandRow* row = find_command(command);
    if (row != nullptr) report(run, command.offset, "^" + command.name + " outside a label (^XA ... ^XZ): ignored");
    return;
  }
  run_command(run, command);
  for (Setting& setting : scratch.settings) stream.pending_settings.push_back(std::move(setting));
}

}  // namespace

// Whether the interpreter draws or keeps the command.
bool knows_command(char prefix, const std::string& name) {
  Command command;
  command.prefix = prefix;
  command.name = name;
  if (find_command(command) != nullptr) return true;
  return prefix == '^' && name.size() == 2 && name[0] == 'B' && is_barcode_command(name);
}

// Draws every label of the stream.
RenderResult render_zpl(const std::uint8_t* data, std::size_t size, const RenderOptions& given) {
  RenderOptions options = given;
  options.dots_per_mm = std::clamp(options.dots_per_mm, 1.0, 48.0);
  RenderResult result;
  const std::vector<Command> commands = scan_commands(data, size);
  Stream stream;
  const double scale = options.dots_per_mm / 8.0;
  stream.persistent.font_height = int(std::lround(9 * scale));
  stream.persistent.font_width = int(std::lround(5 * scale));
  if (options.made_for_dots_per_mm > 0) {
    Persistent& p = stream.persistent;
    p.dot_scale = options.dots_per_mm / std::clamp(options.made_for_dots_per_mm, 1.0, 48.0);
    p.unit = p.dot_scale;
    p.module_width = scaled_module(p, p.module_width);
    p.bar_height = scaled_module(p, p.bar_height);
  }
  FontLibrary& fonts = shared_fonts();  // its glyphs kept for the next jobs
  int number = 0;
  for (std::size_t i = 0; i < commands.size() && !result.stopped; ++i) {
    if (!(commands[i].prefix == '^' && commands[i].name == "XA")) {
      run_between_labels(commands[i], options, stream, fonts, result, number + 1);
      continue;
    }
    std::size_t end = i + 1;
    while (end < commands.size() && !(commands[end].prefix == '^' && (commands[end].name == "XZ" || commands[end].name == "XA"))) ++end;
    ++number;
    const bool closed = end < commands.size() && commands[end].name == "XZ";
    const std::size_t label_end = end < commands.size() ? commands[end].offset + 3 : size;
    if (!closed) result.messages.push_back(Message{number, end < commands.size() ? commands[end].offset : size,
                                                   "label has no ^XZ: drawn as far as it goes"});
    draw_label(commands, i, end, label_end, number, options, stream, fonts, result);
    if (!closed) {
      for (LabelPicture& p : result.pictures)
        if (p.label == number && p.copy == 0) p.messages.push_back(result.messages.back());
    }
    i = closed ? end : end - 1;
  }
  return result;
}

}  // namespace label
