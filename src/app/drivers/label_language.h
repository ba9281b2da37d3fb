// What differs between the application's two drivers, gathered in one record
// per printer language.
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
};

// The languages the application knows, and the one of a driver name
// (null for a name it does not know).
ConstList<LabelLanguage> label_languages();
const LabelLanguage* find_language(const char* driverName);

}  // namespace app
