// Helpers of the interpreter's tests: rendering a ZPL string, pictures
// built from rectangles, ink bounding boxes and turned crops.
#pragma once

#include <string>
#include <vector>

#include "label/bitmap.h"
#include "label/interpreter.h"

namespace label_test {

// Renders the ZPL at 8 dots/mm (or dpmm) at the label's own size.
label::RenderResult render(const std::string& zpl, double dpmm = 8.0, int width = 0, int height = 0);

// A rectangle of dots; reversed ones flip what is already there (^FR).
struct Rect {
  int x, y, width, height;
  bool reverse = false;
};

// The picture the rectangles make, drawn in order.
label::Bitmap picture_of(int width, int height, const std::vector<Rect>& rects);

// The dots of a bitmap as rows of '#' and '.', for failure messages.
std::string show(const label::Bitmap& bitmap);

// The smallest box holding every inked dot; width 0 when blank.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};
Box ink_box(const label::Bitmap& bitmap);

// The dots inside the box as a bitmap of its own.
label::Bitmap crop(const label::Bitmap& bitmap, const Box& box);

// The bitmap turned clockwise by quarter turns (0–3).
label::Bitmap turn(const label::Bitmap& bitmap, int quarters);

// Whether two bitmaps have the same size and dots.
bool same_dots(const label::Bitmap& a, const label::Bitmap& b);

}  // namespace label_test
