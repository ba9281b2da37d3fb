// EAN and UPC interpretation lines as printed under retail symbols: the
// digits in groups between the guard bars, the number system and check
// digits outside the bars, and the guard bars reaching down into the line.
#include <zint.h>

#include <array>

#include "label/barcode_plan.h"

namespace label::barcode_detail {

namespace {

// The layouts by symbol width in modules (zint's EAN-13, EAN-8, UPC-A, UPC-E).
const std::array<RetailLayout, 4> kRetailLayouts{{
    // EAN-13: first digit left of the start guard, six digits in each half.
    {BARCODE_EANX, 95, 8, 0, {{{0, 3}, {45, 50}, {92, 95}, {0, 0}}}, 3,
     {{{-8, -1, 0, 1}, {3, 45, 1, 6}, {50, 92, 7, 6}, {0, 0, 0, 0}}}, 3},
    // EAN-8: four digits in each half.
    {BARCODE_EANX, 67, 0, 0, {{{0, 3}, {31, 36}, {64, 67}, {0, 0}}}, 3,
     {{{3, 31, 0, 4}, {36, 64, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}}}, 2},
    // UPC-A: number system and check digits outside, their bars as long as the guards.
    {BARCODE_UPCA, 95, 8, 8, {{{0, 10}, {45, 50}, {85, 95}, {0, 0}}}, 3,
     {{{-8, -1, 0, 1}, {10, 45, 1, 5}, {50, 85, 6, 5}, {96, 103, 11, 1}}}, 4},
    // UPC-E: number system and check digits outside, six digits between the guards.
    {BARCODE_UPCE, 51, 8, 8, {{{0, 3}, {45, 51}, {0, 0}, {0, 0}}}, 2,
     {{{-8, -1, 0, 1}, {3, 45, 1, 6}, {52, 59, 7, 1}, {0, 0, 0, 0}}}, 3},
}};

}  // namespace

// The retail layout of an encoded symbol, or nullptr.
const RetailLayout* retail_layout(int symbology, int width_modules) {
  for (const RetailLayout& layout : kRetailLayouts) {
    if (layout.symbology == symbology && layout.width_modules == width_modules) return &layout;
  }
  return nullptr;
}

}  // namespace label::barcode_detail
