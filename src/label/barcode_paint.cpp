// Painting an encoded symbol into the label's dots: zint's module rows
// become whole-dot bars and squares (or MaxiCode's hexagons), turned N/R/I/B
// and placed at the field origin the way ZPL places a barcode field.
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "label/barcode_plan.h"

namespace label::barcode_detail {

namespace {

// Largest symbol box side drawn, dots (ZPL's own bound on label sizes).
constexpr std::int64_t kMaxSymbolSide = 32000;
// The interpretation line's height when the interpreter names no font: font A's 9 dots.
constexpr int kDefaultTextHeight = 9;
// MaxiCode's hexagon, across the flats: 30 of them span 25 mm (200 dots at
// 8 dots/mm, as the carrier labels' reference pictures measure).
constexpr double kMaxiCodeHexagonMm = 25.0 / 30;

// Whether zint set the module at row, column.
bool module_set(const zint_symbol& symbol, int row, int column) {
  return ((symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1) != 0;
}

// The symbol in its own (unturned) frame: column and row edges in dots.
struct Frame {
  std::vector<std::int64_t> column_x;  // zint width + 1 edges
  std::vector<std::int64_t> row_y;     // zint rows + 1 edges, from the top of the bars
  std::int64_t bars_top = 0;           // the bars' offset below an interpretation line above
  std::int64_t bars_left = 0;          // the bars' offset right of a digit printed before them
  std::int64_t width = 0;
  std::int64_t height = 0;             // bars and interpretation line
};

// A rectangle in the frame, turned onto the label at the box's top-left.
struct Turn {
  Rotation rotation;
  std::int64_t frame_width, frame_height;  // unturned
  std::int64_t x0, y0;                     // top-left of the turned box on the label
};

// Where a frame rectangle lands on the label.
void turn_rect(const Turn& turn, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
               std::int64_t out[4]) {
  switch (turn.rotation) {
    case Rotation::Normal:
      out[0] = turn.x0 + x, out[1] = turn.y0 + y, out[2] = w, out[3] = h;
      break;
    case Rotation::Rotated:  // 90° clockwise: the frame's top is on the right
      out[0] = turn.x0 + turn.frame_height - y - h, out[1] = turn.y0 + x, out[2] = h, out[3] = w;
      break;
    case Rotation::Inverted:
      out[0] = turn.x0 + turn.frame_width - x - w, out[1] = turn.y0 + turn.frame_height - y - h, out[2] = w,
      out[3] = h;
      break;
    case Rotation::Bottom:  // 270°: the frame's top is on the left, read bottom up
      out[0] = turn.x0 + y, out[1] = turn.y0 + turn.frame_width - x - w, out[2] = h, out[3] = w;
      break;
  }
}

// Where a frame point lands on the label, relative to the turned box's top-left.
void turn_point(Rotation rotation, std::int64_t frame_width, std::int64_t frame_height, std::int64_t x,
                std::int64_t y, std::int64_t& out_x, std::int64_t& out_y) {
  switch (rotation) {
    case Rotation::Normal: out_x = x, out_y = y; break;
    case Rotation::Rotated: out_x = frame_height - y, out_y = x; break;
    case Rotation::Inverted: out_x = frame_width - x, out_y = frame_height - y; break;
    case Rotation::Bottom: out_x = y, out_y = frame_width - x; break;
  }
}

// The turned box's top-left: ^FO names it; ^FT names the bars' bottom-left
// corner in the field's own direction.
Turn place(const BarcodeField& field, const Frame& frame) {
  Turn turn{field.rotation, frame.width, frame.height, field.x, field.y};
  if (field.origin_is_baseline) {
    std::int64_t ax = 0, ay = 0;
    turn_point(field.rotation, frame.width, frame.height, 0, frame.bars_top + frame.row_y.back(), ax, ay);
    turn.x0 = field.x - ax;
    turn.y0 = field.y - ay;
  }
  return turn;
}

// A label coordinate as an int (origins far outside any label stay far outside).
int to_coordinate(std::int64_t value) {
  constexpr std::int64_t kFar = 1 << 30;
  return static_cast<int>(std::clamp(value, -kFar, kFar));
}

// Paints a frame rectangle, turned, with the field's ink.
void paint_turned(Bitmap& bitmap, const Turn& turn, std::int64_t x, std::int64_t y, std::int64_t w,
                  std::int64_t h, Ink ink) {
  std::int64_t r[4] = {0, 0, 0, 0};  // (gcc 12 -O2 cannot see turn_rect fill it)
  turn_rect(turn, x, y, w, h, r);
  // Clipped here to just outside the bitmap, so that a far origin cannot overflow an int.
  std::int64_t x0 = std::clamp<std::int64_t>(r[0], -1, bitmap.width + 1);
  std::int64_t y0 = std::clamp<std::int64_t>(r[1], -1, bitmap.height + 1);
  std::int64_t x1 = std::clamp<std::int64_t>(r[0] + r[2], -1, bitmap.width + 1);
  std::int64_t y1 = std::clamp<std::int64_t>(r[1] + r[3], -1, bitmap.height + 1);
  if (x1 <= x0 || y1 <= y0) return;
  paint_rect(bitmap, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
             static_cast<int>(y1 - y0), ink);
}

// Column edges: a module is module_dots wide, except in two-width codes,
// where a run of modules (zint's wide element) is one wide element.
void column_edges(const Plan& plan, const zint_symbol& symbol, Frame& frame) {
  frame.column_x.assign(static_cast<std::size_t>(symbol.width) + 1, 0);
  int column = 0;
  while (column < symbol.width) {
    int run = 1;
    if (plan.wide_dots > 0) {
      bool ink = module_set(symbol, 0, column);
      while (column + run < symbol.width && module_set(symbol, 0, column + run) == ink) ++run;
    }
    std::int64_t dots = plan.wide_dots > 0 && run > 1 ? plan.wide_dots : plan.module_dots;
    // A wide element's width goes to its first module, the rest are empty.
    for (int k = 0; k < run; ++k) {
      frame.column_x[static_cast<std::size_t>(column + k + 1)] =
          frame.column_x[static_cast<std::size_t>(column + k)] + (k == 0 ? dots : 0);
    }
    column += run;
  }
  frame.width = frame.column_x.back();
}

// zint's row heights in modules; rows zint leaves at 0 share what the
// symbol's height leaves over.
std::vector<double> zint_row_heights(const zint_symbol& symbol) {
  std::vector<double> heights(static_cast<std::size_t>(symbol.rows), 0.0);
  double fixed = 0;
  int open = 0;
  for (int r = 0; r < symbol.rows; ++r) {
    heights[static_cast<std::size_t>(r)] = symbol.row_height[r];
    fixed += symbol.row_height[r];
    if (symbol.row_height[r] <= 0) ++open;
  }
  if (open > 0) {
    double share = std::max(1.0, (symbol.height - fixed) / open);
    for (double& h : heights) {
      if (h <= 0) h = share;
    }
  }
  return heights;
}

// Row edges: each layout's heights in dots.
void row_edges(const Plan& plan, const zint_symbol& symbol, Frame& frame) {
  int rows = symbol.rows;
  std::vector<double> heights(static_cast<std::size_t>(rows), 0.0);
  if (plan.layout == Layout::Matrix) {
    for (double& h : heights) h = plan.module_dots;
  } else if (plan.layout == Layout::Stacked) {
    double row = plan.bar_height > 0 ? plan.bar_height : std::max(1, -plan.bar_height / rows);
    for (double& h : heights) h = row;
  } else {
    // One linear symbol, maybe of several rows (postal codes' tall and short
    // bars, stacked DataBar): zint's proportions, scaled to the height asked
    // for or, with none, zint's heights in modules.
    std::vector<double> modules = zint_row_heights(symbol);
    double total = 0;
    for (double h : modules) total += h;
    double wanted = plan.bar_height > 0 ? plan.bar_height
                    : plan.bar_height < 0 ? -static_cast<double>(plan.bar_height) * plan.module_dots
                                          : total * plan.module_dots;
    for (int r = 0; r < rows; ++r) {
      heights[static_cast<std::size_t>(r)] = total > 0 ? modules[static_cast<std::size_t>(r)] * wanted / total : wanted / rows;
    }
  }
  // Edges rounded from the running sum, so the rows add up to the whole.
  frame.row_y.assign(static_cast<std::size_t>(rows) + 1, 0);
  double sum = 0;
  for (int r = 0; r < rows; ++r) {
    sum += heights[static_cast<std::size_t>(r)];
    frame.row_y[static_cast<std::size_t>(r) + 1] =
        std::max<std::int64_t>(frame.row_y[static_cast<std::size_t>(r)] + 1, std::llround(sum));
  }
}

// The interpretation line: its box below or above the bars, turned like the field.
void paint_interpretation(const BarcodeField& field, const Plan& plan, const zint_symbol& symbol,
                          const Frame& frame, const Turn& turn, const BarcodeTextPainter& paint_text) {
  if (plan.text_place == TextPlace::None || !paint_text) return;
  BarcodeText text;
  text.text = plan.text.empty() ? std::string(reinterpret_cast<const char*>(symbol.text)) : plan.text;
  // Symbologies zint gives no text (postal codes) print their data.
  if (text.text.empty()) text.text = plan.input;
  if (text.text.empty()) return;
  int height = field.text_height > 0 ? field.text_height : kDefaultTextHeight;
  std::int64_t top = plan.text_place == TextPlace::Above ? 0 : frame.bars_top + frame.row_y.back();
  std::int64_t r[4];
  turn_rect(turn, 0, top, frame.width, height, r);
  text.x = to_coordinate(r[0]);
  text.y = to_coordinate(r[1]);
  text.width = static_cast<int>(frame.width);
  text.height = height;
  text.rotation = field.rotation;
  paint_text(text);
}

// Paints the runs of dark modules of row 0 within [from, to) as bars of
// the given height at y (the long guard bars' part below the others).
void paint_module_runs(const zint_symbol& symbol, const Frame& frame, const Turn& turn, Bitmap& bitmap, int from,
                       int to, std::int64_t y, std::int64_t height, Ink ink) {
  int column = std::max(0, from);
  to = std::min(to, symbol.width);
  while (column < to) {
    if (!module_set(symbol, 0, column)) {
      ++column;
      continue;
    }
    int start = column;
    while (column < to && module_set(symbol, 0, column)) ++column;
    std::int64_t x = frame.bars_left + frame.column_x[static_cast<std::size_t>(start)];
    paint_turned(bitmap, turn, x, y, frame.bars_left + frame.column_x[static_cast<std::size_t>(column)] - x, height, ink);
  }
}

// EAN/UPC: the guard bars half way down into the line, the digits in their groups.
void paint_retail_line(const BarcodeField& field, const Plan& plan, const RetailLayout& layout,
                       const zint_symbol& symbol, const Frame& frame, const Turn& turn, int text_height,
                       Bitmap& bitmap, const BarcodeTextPainter& paint_text) {
  std::int64_t bottom = frame.bars_top + frame.row_y.back();
  for (int g = 0; g < layout.guard_count; ++g) {
    paint_module_runs(symbol, frame, turn, bitmap, layout.guards[static_cast<std::size_t>(g)][0],
                      layout.guards[static_cast<std::size_t>(g)][1], bottom, text_height / 2, field.ink);
  }
  if (!paint_text) return;
  std::string digits(reinterpret_cast<const char*>(symbol.text));
  for (int g = 0; g < layout.group_count; ++g) {
    const RetailLayout::Group& group = layout.groups[static_cast<std::size_t>(g)];
    if (static_cast<std::size_t>(group.first_digit + group.digits) > digits.size()) return;
    BarcodeText text;
    text.text = digits.substr(static_cast<std::size_t>(group.first_digit), static_cast<std::size_t>(group.digits));
    std::int64_t left = frame.bars_left + static_cast<std::int64_t>(group.from_module) * plan.module_dots;
    std::int64_t width = static_cast<std::int64_t>(group.to_module - group.from_module) * plan.module_dots;
    std::int64_t r[4];
    turn_rect(turn, left, bottom, width, text_height, r);
    text.x = to_coordinate(r[0]);
    text.y = to_coordinate(r[1]);
    text.width = static_cast<int>(width);
    text.height = text_height;
    text.rotation = field.rotation;
    paint_text(text);
  }
}

// MaxiCode: zint's 33 rows of 30 (odd rows 29, offset half a hexagon) and
// the bullseye, drawn into a mask of the symbol's fixed size, then painted
// with the hexagons' box at the field origin (no quiet zone around them).
BarcodeOutcome paint_maxicode(const BarcodeField& field, const zint_symbol& symbol, Bitmap& bitmap) {
  double dpmm = field.dots_per_mm;
  if (!(dpmm >= 1.0 && dpmm <= 48.0)) return {false, "MaxiCode: resolution out of range"};
  const double hex_width = kMaxiCodeHexagonMm * dpmm;        // across the flats
  const double hex_height = hex_width * 2 / std::sqrt(3.0);  // point to point
  const double margin = 0;
  const double pitch = hex_width * std::sqrt(3.0) / 2;       // rows of a regular hexagon grid
  int width = static_cast<int>(std::lround(30 * hex_width));
  int height = static_cast<int>(std::lround(32 * pitch + hex_height));
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  // Each dark hexagon, a little smaller than its cell so neighbours stay apart.
  const double half_w = hex_width * 0.46;
  const double half_h = hex_height * 0.46;
  for (int row = 0; row < symbol.rows; ++row) {
    for (int column = 0; column < symbol.width - (row & 1); ++column) {
      if (!module_set(symbol, row, column)) continue;
      double cx = margin + (column + 0.5 + 0.5 * (row & 1)) * hex_width;
      double cy = margin + hex_height / 2 + row * pitch;
      for (int y = std::max(0, static_cast<int>(cy - half_h)); y <= std::min(height - 1, static_cast<int>(cy + half_h)); ++y) {
        for (int x = std::max(0, static_cast<int>(cx - half_w)); x <= std::min(width - 1, static_cast<int>(cx + half_w)); ++x) {
          double dx = std::fabs(x + 0.5 - cx), dy = std::fabs(y + 0.5 - cy);
          // Inside a hexagon with vertical sides and points up and down.
          if (dx <= half_w && dy <= half_h - dx / std::sqrt(3.0)) mask[static_cast<std::size_t>(y) * width + x] = 1;
        }
      }
    }
  }
  // The bullseye: three dark rings about a light centre, around the middle
  // hexagon of row 16; the rings and the gaps between them equally wide, from
  // 0.6 to 4.42 hexagons out (4 to 29.5 dots at 8 dots/mm, as the reference pictures measure).
  const double bx = margin + 14.5 * hex_width, by = height / 2.0;
  const double r1 = 0.6 * hex_width, step = (4.42 - 0.6) * hex_width / 5;
  const double outer = r1 + 5 * step;
  for (int y = std::max(0, static_cast<int>(by - outer - 1)); y <= std::min(height - 1, static_cast<int>(by + outer + 1)); ++y) {
    for (int x = std::max(0, static_cast<int>(bx - outer - 1)); x <= std::min(width - 1, static_cast<int>(bx + outer + 1)); ++x) {
      double d = std::hypot(x + 0.5 - bx, y + 0.5 - by);
      if (d > outer) continue;
      int ring = d <= r1 ? 0 : static_cast<int>(std::ceil((d - r1) / step));
      mask[static_cast<std::size_t>(y) * width + x] = (ring % 2 == 1) ? 1 : 0;
    }
  }
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.row_y = {0, height};
  Turn turn = place(field, frame);
  // One rectangle per run of dark dots in a mask row.
  for (int y = 0; y < height; ++y) {
    int x = 0;
    while (x < width) {
      if (!mask[static_cast<std::size_t>(y) * width + x]) {
        ++x;
        continue;
      }
      int start = x;
      while (x < width && mask[static_cast<std::size_t>(y) * width + x]) ++x;
      paint_turned(bitmap, turn, start, y, x - start, 1, field.ink);
    }
  }
  return {true, ""};
}

}  // namespace

// Paints an encoded symbol as the plan and the field say.
BarcodeOutcome paint_symbol(const BarcodeField& field, const Plan& asked, const zint_symbol& symbol,
                            Bitmap& bitmap, const BarcodeTextPainter& paint_text) {
  if (symbol.rows < 1 || symbol.width < 1) return {false, "the symbol is empty"};
  if (asked.layout == Layout::Hexagonal) return paint_maxicode(field, symbol, bitmap);
  Plan plan = asked;
  // A matrix without a module size (^BX h omitted) is about bar_height tall.
  if (plan.layout == Layout::Matrix && plan.module_dots <= 0) plan.module_dots = std::max(1, plan.bar_height / symbol.rows);
  Frame frame;
  column_edges(plan, symbol, frame);
  row_edges(plan, symbol, frame);
  int text_height = field.text_height > 0 ? field.text_height : kDefaultTextHeight;
  if (field.text_height < 0 || field.text_height > kMaxSymbolSide) return {false, "interpretation line height out of range"};
  bool text = plan.text_place != TextPlace::None;
  const RetailLayout* retail = plan.text_place == TextPlace::Below && plan.layout == Layout::Linear && symbol.rows == 1
                                   ? retail_layout(plan.symbology, symbol.width)
                                   : nullptr;
  frame.bars_left = retail ? static_cast<std::int64_t>(retail->margin_left) * plan.module_dots : 0;
  frame.width += frame.bars_left + (retail ? static_cast<std::int64_t>(retail->margin_right) * plan.module_dots : 0);
  frame.bars_top = text && plan.text_place == TextPlace::Above ? text_height : 0;
  frame.height = frame.row_y.back() + (text ? text_height : 0);
  if (!field.origin_is_baseline) {
    frame.bars_top += plan.drop;
    frame.height += plan.drop;
  }
  if (frame.width > kMaxSymbolSide || frame.height > kMaxSymbolSide) {
    return {false, "the symbol (" + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                       " dots) is larger than any label"};
  }
  Turn turn = place(field, frame);
  for (int row = 0; row < symbol.rows; ++row) {
    std::int64_t y = frame.bars_top + frame.row_y[static_cast<std::size_t>(row)];
    std::int64_t h = frame.row_y[static_cast<std::size_t>(row) + 1] - frame.row_y[static_cast<std::size_t>(row)];
    int column = 0;
    while (column < symbol.width) {
      if (!module_set(symbol, row, column)) {
        ++column;
        continue;
      }
      int start = column;
      while (column < symbol.width && module_set(symbol, row, column)) ++column;
      std::int64_t x = frame.bars_left + frame.column_x[static_cast<std::size_t>(start)];
      paint_turned(bitmap, turn, x, y, frame.bars_left + frame.column_x[static_cast<std::size_t>(column)] - x, h,
                   field.ink);
    }
  }
  if (retail) {
    paint_retail_line(field, plan, *retail, symbol, frame, turn, text_height, bitmap, paint_text);
    return {true, ""};
  }
  paint_interpretation(field, plan, symbol, frame, turn, paint_text);
  return {true, ""};
}

}  // namespace label::barcode_detail
