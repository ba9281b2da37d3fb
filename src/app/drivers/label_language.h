// What differs between the application's drivers, gathered in one record per
// driver: a printer language at one resolution and print width.
#pragma once

#include "app/status/status_answer.h"
#include "frame/profile.h"

namespace app {

// One printer language as the application drives it.
struct LabelLanguage {
  const char* driverName;      // PAPPL driver name, e.g. "quillon_zpl_203dpi"
  const char* description;     // shown by "drivers" and in the web interface
  const char* makeAndModel;    // printer-make-and-model
  const char* rawFormat;       // MIME type of documents passed through unchanged
  const char* rawSignature;    // first bytes that mark a document in that language
  ConstList<PageSize> namedSizes;  // the filter's size table
  int darknessLevels;          // ~SD 0..30 has 31 levels, DENSITY 0..15 has 16
  bool offersZlibBitmap;       // the printer setting for zlib BITMAP commands
  PageWriter writePage;
  StatusLanguage statusLanguage;  // how the printer is asked for its status
  int resolution;              // dots per inch, both directions
  int maxMediaWidth;           // widest label the head takes, hundredths of mm
  const char* customMaximum;   // the custom size range's upper end (PWG roll name)
  int labelModes;              // pappl_label_mode_t bits the language can finish with
  const char* deviceId;        // IEEE 1284 device ID: MFG, MDL and the command set (CMD)
  bool sendsPageStream;        // the label carries the zlib stream of the page bitmap as it is (Z64)
};

// The resolution and width every language offers when nothing tells them:
// 203 dpi and a 4 in head.
constexpr int kCommonResolution = 203;

// The languages the application knows, and the one of a driver name
// (null for a name it does not know).
ConstList<LabelLanguage> label_languages();
const LabelLanguage* find_language(const char* driverName);

// The driver of a language (its status language) at a resolution and head
// width (true: a 2 in head), or null when there is none.
const LabelLanguage* find_driver(StatusLanguage language, int resolution, bool narrowHead);

}  // namespace app
