// Graphic fields and shapes.
#include "label/graphics.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace label {

namespace {

// The value of a hex digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The repeat count of a ZPL run-length letter: G–Y are 1–19, g–z 20–400 in twenties; 0 otherwise.
int repeat_count(char c) {
  // Letters are added together by decode_hex, so "hM" means 40 + 7 = 47. Neither range meets the
  // hex digits A–F and a–f, so a character is a count or a digit, not both.
  if (c >= 'G' && c <= 'Y') return c - 'G' + 1;
  if (c >= 'g' && c <= 'z') return (c - 'g' + 1) * 20;
  return 0;
}

// The value of a Base64 character, or -1.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// CRC-16/XMODEM of the Base64 text, as ZPL checks it.
unsigned crc16(std::string_view text) {
  unsigned crc = 0;
  for (unsigned char c : text) {
    // Each byte enters at the top of the 16-bit register and is shifted out highest bit first; the
    // masks drop what the wider unsigned would keep above bit 15.
    crc ^= unsigned(c) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  return crc;
}

// Decodes Base64 text; false on a character outside the alphabet.
bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out, std::size_t limit) {
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    // Padding ends the text; what follows it is not looked at.
    if (c == '=') break;
    const int v = base64_value(c);
    if (v < 0) return false;
    // Old bits are left in value and simply shift out at the top; only the low bits counted by
    // bits are still owed. For "TWE=", T and W give 12 bits: 8 make 'M' and 4 wait for the E.
    value = (value << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // A full output counts as success: surplus text is dropped without being checked against the
      // alphabet.
      if (out.size() >= limit) return true;
      out.push_back(std::uint8_t(value >> bits));
    }
  }
  return true;
}

// Inflates a zlib stream into at most limit bytes; false when broken.
bool inflate_bounded(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, std::size_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  // The output gets its full size beforehand, so zlib has a fixed window to write into and a small
  // stream cannot expand past limit.
  out.assign(limit, 0);
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.avail_in = uInt(in.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(limit);
  const int status = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  // Z_BUF_ERROR with no room left means the stream holds more than limit, which is accepted as cut
  // off; with room left the input ended early, which is a failure. Even then out keeps the bytes
  // inflated so far.
  return status == Z_STREAM_END || (status == Z_BUF_ERROR && stream.avail_out == 0);
}

// ":Z64:" / ":B64:" data: Base64 text, a colon and four hex digits of CRC.
std::string decode_base64_field(std::string_view data, bool deflated, std::size_t limit,
                                std::vector<std::uint8_t>& out) {
  // The caller has already matched the five-character prefix.
  data.remove_prefix(5);
  // Without a second colon, substr takes the text to its end and the CRC comparison is skipped.
  const std::size_t colon = data.find(':');
  const std::string_view text = data.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view crc_text = data.substr(colon + 1, 4);
    unsigned stated = 0;
    bool valid = crc_text.size() == 4;
    // The comma joins two steps per character: the validity test and the hex sum. The max keeps a
    // bad digit's -1 out of stated, which is compared only when four hex digits were found.
    for (char c : crc_text) valid = valid && hex_value(c) >= 0, stated = stated * 16 + unsigned(std::max(0, hex_value(c)));
    if (valid && stated != crc16(text)) return "graphic CRC does not match its Base64 text";
  }
  std::vector<std::uint8_t> raw;
  // Compressed bytes say nothing about the size of the picture, so deflated text gets its own 64
  // MiB bound and limit is applied when inflating.
  if (!decode_base64(text, raw, deflated ? std::size_t(64) << 20 : limit)) return "graphic Base64 text holds a character outside Base64";
  if (!deflated) {
    out = std::move(raw);
    return "";
  }
  if (!inflate_bounded(raw, out, limit)) return "graphic zlib stream is broken";
  return "";
}

// ASCII hex with the run-length letters, ',' (rest of row white), '!' (rest
// black) and ':' (row as the one before).
std::string decode_hex(std::string_view data, std::size_t row_bytes, std::size_t total, std::vector<std::uint8_t>& out) {
  const std::size_t row_nibbles = row_bytes * 2;
  std::vector<std::uint8_t> nibbles;  // the current row
  // Starts white, so a ':' before any row gives a white row.
  std::vector<std::uint8_t> previous(row_bytes, 0);
  nibbles.reserve(row_nibbles);
  std::string problem;
  int repeat = 0;
  // Completes the current row with the fill nibble, packs pairs of nibbles into bytes and
  // remembers the row for ':'. Called with no nibbles pending, it makes a whole row of the fill,
  // as ',' or '!' at the start of a row does.
  auto end_row = [&](int fill) {
    while (nibbles.size() < row_nibbles) nibbles.push_back(std::uint8_t(fill));
    for (std::size_t i = 0; i < row_bytes && out.size() < total; ++i)
      out.push_back(std::uint8_t(nibbles[2 * i] << 4 | nibbles[2 * i + 1]));
    // decode_graphic ensures total is at least one row, so previous keeps row_bytes entries, which
    // the ':' branch indexes.
    previous.assign(out.end() - std::ptrdiff_t(std::min(row_bytes, out.size())), out.end());
    nibbles.clear();
  };
  for (char c : data) {
    if (out.size() >= total) break;
    if (const int count = repeat_count(c)) {
      // The count waits for the next digit, and spaces or line breaks between them do not clear
      // it.
      repeat += count;
      continue;
    }
    if (c == ',' || c == '!') {
      end_row(c == '!' ? 15 : 0);
      repeat = 0;
    } else if (c == ':') {
      // A row begun but not finished is closed with white first, and then is itself the row that
      // gets copied.
      if (!nibbles.empty()) end_row(0);
      for (std::size_t i = 0; i < row_bytes && out.size() < total; ++i) out.push_back(previous[i]);
      repeat = 0;
    } else if (const int v = hex_value(c); v >= 0) {
      // No letter leaves repeat at 0, which still means one digit. A run may cross rows: with 2
      // bytes per row, "LF" is six F's, filling one row and leaving two nibbles in the next.
      for (int i = 0; i < std::max(1, repeat); ++i) {
        nibbles.push_back(std::uint8_t(v));
        if (nibbles.size() == row_nibbles) end_row(0);
      }
      repeat = 0;
    } else if (c != ' ' && c != '\r' && c != '\n' && problem.empty()) {
      // Only the first foreign character is reported; decoding goes on past it, so the picture is
      // kept as far as possible.
      problem = std::string("graphic hex data holds '") + c + "'";
    }
  }
  if (!nibbles.empty() && out.size() < total) end_row(0);
  return problem;
}

}  // namespace

// Decodes a graphic into image; "" on success, else why not.
std::string decode_graphic(std::string_view data, GraphicEncoding encoding, long long total_bytes,
                           long long bytes_per_row, GraphicImage& image) {
  // Cleared before the checks, so a refused graphic has 0 rows: paint_graphic then draws nothing
  // and the download handlers do not store it.
  image = GraphicImage{};
  if (bytes_per_row <= 0 || total_bytes <= 0) return "graphic with no size";
  // The bounds are tested as long long, before the narrowing to size_t and int below.
  if (total_bytes > (long long)kMaxGraphicBytes)
    return "graphic of " + std::to_string(total_bytes) + " bytes is over the " +
           std::to_string(kMaxGraphicBytes >> 20) + " MiB drawn";
  if (bytes_per_row > total_bytes) return "graphic row longer than the graphic";
  if (bytes_per_row > kMaxBitmapSide / 8 + 1) return "graphic row of " + std::to_string(bytes_per_row) + " bytes is too wide";
  const std::size_t total = std::size_t(total_bytes), row_bytes = std::size_t(bytes_per_row);
  image.bytes_per_row = int(row_bytes);
  // A last partial row is dropped: 10 bytes at 4 per row make 2 rows, and the resize below cuts
  // the bits to 8 bytes.
  image.rows = int(total / row_bytes);
  std::vector<std::uint8_t> out;
  std::string problem;
  // The prefix in the data wins over the encoding the caller names.
  const bool z64 = data.substr(0, 5) == ":Z64:", b64 = data.substr(0, 5) == ":B64:";
  if (z64 || b64) {
    problem = decode_base64_field(data, z64, total, out);
  } else if (encoding == GraphicEncoding::Binary) {
    out.assign(data.begin(), data.begin() + std::ptrdiff_t(std::min(total, data.size())));
  } else {
    out.reserve(total);
    problem = decode_hex(data, row_bytes, total, out);
  }
  // An earlier problem is kept, since it is the likelier cause of the missing bytes.
  if (problem.empty() && out.size() < total)
    problem = "graphic data ends after " + std::to_string(out.size()) + " of " + std::to_string(total) + " bytes";
  // Missing rows become white. The size must be exactly rows * bytes_per_row, because
  // paint_graphic reads the bits without checking bounds.
  out.resize(std::size_t(image.rows) * row_bytes, 0);
  image.bits = std::move(out);
  return problem;
}

// Paints the image's dots at x, y, each magnified mx by my (clipped).
void paint_graphic(Bitmap& bitmap, const GraphicImage& image, int x, int y, int mx, int my, Ink ink) {
  mx = std::clamp(mx, 1, 10);
  my = std::clamp(my, 1, 10);
  const long long width = (long long)image.bytes_per_row * 8;
  for (int row = 0; row < image.rows; ++row) {
    // Computed in 64 bits, as a position plus a magnified row could pass the range of int.
    const long long top = (long long)y + (long long)row * my;
    if (top >= bitmap.height) break;
    if (top + my <= 0) continue;
    const std::uint8_t* bits = image.bits.data() + std::size_t(row) * std::size_t(image.bytes_per_row);
    for (long long column = 0; column < width; ++column) {
      if (!((bits[column / 8] >> (7 - column % 8)) & 1)) continue;
      long long run = 1;  // paint runs of dots at once
      while (column + run < width && ((bits[(column + run) / 8] >> (7 - (column + run) % 8)) & 1)) ++run;
      // Clipped to the bitmap before narrowing to int. With x = 10 and mx = 2, a run of 4 dots
      // from column 3 covers 16 up to, but not including, 24.
      const long long left = std::max<long long>(0, (long long)x + column * mx);
      const long long right = std::min<long long>(bitmap.width, (long long)x + (column + run) * mx);
      if (left < right) paint_rect(bitmap, int(left), int(top), int(right - left), my, ink);
      // Together with the loop's own step this lands just past the run.
      column += run - 1;
    }
  }
}

// The horizontal extent of a rounded rectangle's row: dots inset from each side.
static int corner_inset(int row, int height, int radius) {
  if (radius <= 0) return 0;
  // Distance to the nearer of the top and bottom edges, so one formula serves the upper and lower
  // corners.
  const int from_edge = std::min(row, height - 1 - row);
  if (from_edge >= radius) return 0;
  // The half dot measures the circle at the row's middle. For radius 4, rows 0 to 3 are inset by
  // 2, 1, 0 and 0.
  const double dy = radius - from_edge - 0.5;
  return int(std::lround(radius - std::sqrt(std::max(0.0, double(radius) * radius - dy * dy))));
}

// ^GB: a box of line thickness t with corners rounded by 0–8.
void paint_box(Bitmap& bitmap, int x, int y, int width, int height, int thickness, int rounding, Ink ink) {
  // Thickness is settled first because the sides are raised to at least that much.
  thickness = std::max(1, thickness);
  width = std::max(width, thickness);
  height = std::max(height, thickness);
  // Rounding 8 gives half the shorter side: a 100 x 40 box has radius 20 at 8 and 10 at 4.
  const int radius = std::clamp(rounding, 0, 8) * std::min(width, height) / 16;
  if (radius == 0) {
    if (thickness * 2 >= std::min(width, height)) {
      paint_rect(bitmap, x, y, width, height, ink);
      return;
    }
    paint_rect(bitmap, x, y, width, thickness, ink);
    paint_rect(bitmap, x, y + height - thickness, width, thickness, ink);
    // The side bars fit between the top and bottom bars, so no dot is painted twice; under
    // Ink::Reverse a second pass would undo the first.
    paint_rect(bitmap, x, y + thickness, thickness, height - 2 * thickness, ink);
    paint_rect(bitmap, x + width - thickness, y + thickness, thickness, height - 2 * thickness, ink);
    return;
  }
  const int inner_w = width - 2 * thickness, inner_h = height - 2 * thickness;
  // The inner corner shares the outer one's centre, so its radius is smaller by the thickness, and
  // square once the thickness reaches the radius.
  const int inner_radius = std::max(0, radius - thickness);
  const int first = std::max(0, -y), last = std::min(height, bitmap.height - y);
  for (int row = first; row < last; ++row) {
    const int outer = corner_inset(row, height, radius);
    const int inner_row = row - thickness;
    // Rows of the top and bottom bars, or of a box with no hollow left, are one span between the
    // outer corners.
    if (inner_w <= 0 || inner_h <= 0 || inner_row < 0 || inner_row >= inner_h) {
      paint_rect(bitmap, x + outer, y + row, width - 2 * outer, 1, ink);
      continue;
    }
    const int inner = thickness + corner_inset(inner_row, inner_h, inner_radius);
    paint_rect(bitmap, x + outer, y + row, inner - outer, 1, ink);
    paint_rect(bitmap, x + width - inner, y + row, inner - outer, 1, ink);
  }
}

// Half the width of an ellipse (semi-axes a, b) at dy from its centre, or -1 outside.
static double ellipse_half_width(double a, double b, double dy) {
  // A semi-axis of zero or less also gives -1, which is how paint_ellipse fills a ring whose
  // thickness leaves no hole.
  if (a <= 0 || b <= 0 || std::fabs(dy) > b) return -1;
  return a * std::sqrt(1 - (dy * dy) / (b * b));
}

// ^GE / ^GC: an ellipse ring of thickness t in the width x height box.
void paint_ellipse(Bitmap& bitmap, int x, int y, int width, int height, int thickness, Ink ink) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  thickness = std::max(1, thickness);
  const double a = width / 2.0, b = height / 2.0;
  const double ia = a - thickness, ib = b - thickness;
  const int first = std::max(0, -y), last = std::min(height, bitmap.height - y);
  for (int row = first; row < last; ++row) {
    // Measured from the row's middle, which keeps the shape symmetric: at height 5, dy runs from
    // -2 to 2.
    const double dy = row + 0.5 - b;
    const double outer = ellipse_half_width(a, b, dy);
    if (outer < 0) continue;
    const double inner = ellipse_half_width(ia, ib, dy);
    const int left = int(std::lround(a - outer)), right = int(std::lround(a + outer));
    // The row misses the hole. In a 10 x 10 ring of thickness 2, row 0 is solid from 3 to 7, while
    // row 5 is split into 0 to 2 and 8 to 10.
    if (inner < 0) {
      paint_rect(bitmap, x + left, y + row, right - left, 1, ink);
      continue;
    }
    const int inner_left = int(std::lround(a - inner)), inner_right = int(std::lround(a + inner));
    paint_rect(bitmap, x + left, y + row, inner_left - left, 1, ink);
    paint_rect(bitmap, x + inner_right, y + row, right - inner_right, 1, ink);
  }
}

// ^GD: a diagonal line of horizontal thickness t across the box.
void paint_diagonal(Bitmap& bitmap, int x, int y, int width, int height, int thickness, bool rising, Ink ink) {
  thickness = std::max(1, thickness);
  width = std::max(width, thickness);
  height = std::max(height, 1);
  const int first = std::max(0, -y), last = std::min(height, bitmap.height - y);
  for (int row = first; row < last; ++row) {
    // Runs from 0 at the top row to 1 at the bottom; a single row would otherwise divide by zero.
    const double along = height > 1 ? double(row) / (height - 1) : 0;
    // Travelling width - thickness keeps the line inside the box: width 50, thickness 10 and
    // height 5 give offsets 0, 10, 20, 30, 40 when falling, and the reverse when rising.
    const int offset = int(std::lround((rising ? 1 - along : along) * (width - thickness)));
    paint_rect(bitmap, x + offset, y + row, thickness, 1, ink);
  }
}

}  // namespace label
