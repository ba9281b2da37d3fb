// The application's drivers: ZPL (Z64 graphic fields) at 203, 300 and 600 dpi,
// TSPL (BITMAP) at 203 and 300 dpi, each for 4 in and 2 in heads.
#include "app/drivers/label_language.h"

#include <pappl/pappl.h>

#include <cstring>

#include "tspl/tspl_profile.h"
#include "tspl/tspl_writer.h"
#include "zpl/zpl_profile.h"
#include "zpl/zpl_writer.h"

namespace app {

namespace {

// Widest labels: a 4 in head takes up to 4.09 in, a 2 in head up to 2.38 in
// (60 mm, the widest 2 in class stock of the size tables).
constexpr int kWideHead = 10389;
constexpr int kNarrowHead = 6045;
const char* const kWideMaximum = "roll_max_4.09x39in";
const char* const kNarrowMaximum = "roll_max_2.38x39in";

// ZPL's print modes: ^MMT tear-off, ^MMP peel-off, ^MMC cutter, ^MMR rewind.
constexpr int kZplModes =
    PAPPL_LABEL_MODE_TEAR_OFF | PAPPL_LABEL_MODE_PEEL_OFF | PAPPL_LABEL_MODE_CUTTER | PAPPL_LABEL_MODE_REWIND;
// TSPL's: SET TEAR ON, SET PEEL ON, SET CUTTER 1 (every label) and SET
// CUTTER BATCH (one cut after the labels of a PRINT: "cutter-delayed").
constexpr int kTsplModes =
    PAPPL_LABEL_MODE_TEAR_OFF | PAPPL_LABEL_MODE_PEEL_OFF | PAPPL_LABEL_MODE_CUTTER | PAPPL_LABEL_MODE_CUTTER_DELAYED;

// One ZPL driver row.
LabelLanguage zpl_driver(const char* name, const char* description, const char* deviceId, int resolution,
                         bool narrow) {
  return {name, description, "Quillon ZPL Label Printer", "application/x-zpl", "^XA", zpl::profile().pageSizes, 31,
          false, write_zpl_label, StatusLanguage::Zpl, resolution, narrow ? kNarrowHead : kWideHead,
          narrow ? kNarrowMaximum : kWideMaximum, kZplModes, deviceId, true};
}

// One TSPL driver row.
LabelLanguage tspl_driver(const char* name, const char* description, const char* deviceId, int resolution,
                          bool narrow) {
  return {name, description, "Quillon TSPL Label Printer", "application/x-tspl", "SIZE ", tspl::profile().pageSizes,
          16, true, write_tspl_label, StatusLanguage::Tspl, resolution, narrow ? kNarrowHead : kWideHead,
          narrow ? kNarrowMaximum : kWideMaximum, kTsplModes, deviceId, false};
}

}  // namespace

// Every driver, ZPL first, the 203 dpi 4 in driver of each language first of
// its language. Made on first use: the size tables are the filters' own,
// reached through their profiles.
ConstList<LabelLanguage> label_languages() {
  static const LabelLanguage drivers[] = {
      zpl_driver("quillon_zpl_203dpi", "Quillon ZPL Label 203dpi", "MFG:Quillon;MDL:ZPL Label 203dpi;CMD:ZPL;", 203,
                 false),
      tspl_driver("quillon_tspl_203dpi", "Quillon TSPL Label 203dpi", "MFG:Quillon;MDL:TSPL Label 203dpi;CMD:TSPL;",
                  203, false),
      zpl_driver("quillon_zpl_300dpi", "Quillon ZPL Label 300dpi", "MFG:Quillon;MDL:ZPL Label 300dpi;CMD:ZPL;", 300,
                 false),
      zpl_driver("quillon_zpl_600dpi", "Quillon ZPL Label 600dpi", "MFG:Quillon;MDL:ZPL Label 600dpi;CMD:ZPL;", 600,
                 false),
      zpl_driver("quillon_zpl_203dpi_2in", "Quillon ZPL Label 203dpi 2in",
                 "MFG:Quillon;MDL:ZPL Label 203dpi 2in;CMD:ZPL;", 203, true),
      zpl_driver("quillon_zpl_300dpi_2in", "Quillon ZPL Label 300dpi 2in",
                 "MFG:Quillon;MDL:ZPL Label 300dpi 2in;CMD:ZPL;", 300, true),
      tspl_driver("quillon_tspl_300dpi", "Quillon TSPL Label 300dpi", "MFG:Quillon;MDL:TSPL Label 300dpi;CMD:TSPL;",
                  300, false),
      tspl_driver("quillon_tspl_203dpi_2in", "Quillon TSPL Label 203dpi 2in",
                  "MFG:Quillon;MDL:TSPL Label 203dpi 2in;CMD:TSPL;", 203, true),
      tspl_driver("quillon_tspl_300dpi_2in", "Quillon TSPL Label 300dpi 2in",
                  "MFG:Quillon;MDL:TSPL Label 300dpi 2in;CMD:TSPL;", 300, true),
  };
  return list_of(drivers);
}

// The language of a driver name, or null.
const LabelLanguage* find_language(const char* driverName) {
  if (driverName == nullptr) return nullptr;
  for (const LabelLanguage& language : label_languages())
    if (std::strcmp(language.driverName, driverName) == 0) return &language;
  return nullptr;
}

// The driver of a language, resolution and head width, or null.
const LabelLanguage* find_driver(StatusLanguage language, int resolution, bool narrowHead) {
  for (const LabelLanguage& driver : label_languages())
    if (driver.statusLanguage == language && driver.resolution == resolution &&
        (driver.maxMediaWidth == kNarrowHead) == narrowHead)
      return &driver;
  return nullptr;
}

}  // namespace app
