// What differs between the two filters, gathered in one record per program.
#pragma once

#include <cups/cups.h>
#include <cups/raster.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frame/output_sink.h"
#include "frame/print_doc.h"

// A constant table seen as a range.
template <class T>
struct ConstList {
  const T* items;
  size_t count;
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
};

// A constant table as a range, its count taken from the table itself.
template <class T, size_t N>
constexpr ConstList<T> list_of(const T (&items)[N]) {
  return {items, N};
}

// A named label size of a filter's size table, in whole millimetres.
struct PageSize {
  const char* name;
  int32_t width;
  int32_t height;
};

// How a setting's text becomes its 16-bit value.
enum class ValueReading {
  Decimal,        // the leading decimal integer
  DecimalTenths,  // the leading decimal integer divided by 10 (speed)
};

// One option key or PPD keyword and the field it sets.
struct SettingKey {
  const char* name;
  int16_t print_doc::*field;
  ValueReading reading;
  const char* logFormat;  // logged with the new value after setting, or null
};

// One "ppdfile ..." summary line: a format with one field's value.
struct SummaryLine {
  const char* format;
  int16_t print_doc::*field;
};

// Millimetres of a custom size given in points:
// width = w / 2.83 * widthFactor + widthAddend, height = h / 2.83 * heightFactor,
// both truncated, then raised to at least floorMm.
struct CustomSizeRule {
  double widthFactor;
  double widthAddend;
  double heightFactor;
  int16_t floorMm;
};

// One page as the page loop hands it to a page writer. The loop owns both
// buffers; the writer decides when the bitmap is made (make_page_bitmap).
struct PageImage {
  const uint8_t* grayPage;  // rows of bytesPerRow * 8 samples, 255 blank
  uint8_t* bitmap;          // bytesPerRow * rows bytes, zeroed until made
  uint32_t bytesPerRow;
  uint32_t rows;
  uint32_t numCopies;
  int mode;
  bool made;
  // The bitmap's zlib stream when it was made while the rows were (null:
  // a writer that needs one compresses the bitmap itself).
  const uint8_t* zlibStream = nullptr;
  size_t zlibLength = 0;
};

// Writes one label for the page and flushes it; false when the page could
// not be encoded for lack of memory (nothing of the label has been written
// then). Write failures show in out.failed().
using PageWriter = bool (*)(const print_doc& doc, PageImage& page, OutputSink& out);

struct FilterProfile {
  const char* logFileName;
  ConstList<PageSize> pageSizes;
  ConstList<SettingKey> optionKeys;  // in order of comparison
  ConstList<SettingKey> ppdKeys;     // in order of reading
  ConstList<SummaryLine> ppdSummary;
  CustomSizeRule customSize;
  // Log lines that only one filter writes; null where a filter writes none.
  void (*logOption)(int index, const cups_option_t& option);
  void (*logPageSizeOption)(const cups_option_t& option);
  void (*logJobFile)(const char* path);
  void (*logResolvedSettings)(const print_doc& doc);
  void (*logPageHeader)(const cups_page_header2_t& header);
  // The width the page bitmap's bytes per row are computed from.
  uint32_t (*bitmapBasis)(const cups_page_header2_t& header);
  PageWriter writePage;
};
