// From a job's IPP choices to the settings record the page writers read.
#include "app/drivers/job_settings.h"

#include <pappl/pappl.h>

#include <algorithm>
#include <cmath>

namespace app {

const char* const kPrintModes[5] = {"threshold-128", "threshold-155", "dither-8x8", "clustered-8x8", "dither-16x16"};
const char* const kPrintModeAttribute = "quillon-print-mode";
const char* const kDefaultPrintMode = "threshold-155";
const char* const kPhotoPrintMode = "dither-16x16";
const char* const kZlibBitmapAttribute = "quillon-zlib-bitmap";
const char* const kMediaTypeAttribute = "quillon-media-type";
const char* const kMediaTypes[3] = {"printer-setting", "direct-thermal", "thermal-transfer"};
const char* const kDefaultMediaType = "printer-setting";
const char* const kRawPortAttribute = "quillon-raw-port";
const char* const kZplMadeForAttribute = "quillon-zpl-made-for";
const char* const kZplMadeFor[4] = {"printer", "203dpi", "300dpi", "600dpi"};
const char* const kDefaultZplMadeFor = "printer";

// The resolution of each made-for keyword, in kZplMadeFor's order.
int zpl_made_for_dpi(const std::string& keyword) {
  static const int kDpi[4] = {0, 203, 300, 600};
  for (int i = 0; i < 4; ++i)
    if (keyword == kZplMadeFor[i]) return kDpi[i];
  return 0;
}

// Index of a print mode keyword, -1 when unknown.
int print_mode_index(const std::string& keyword) {
  for (int i = 0; i < 5; ++i)
    if (keyword == kPrintModes[i]) return i;
  return -1;
}

// darkness-configured plus the job's print-darkness, as a share of the
// printer's darkness levels, rounded.
int darkness_value(const LabelLanguage& language, int printDarkness, int darknessConfigured) {
  const int percent = std::clamp(darknessConfigured + printDarkness, 0, 100);
  return int(std::lround(percent * (language.darknessLevels - 1) / 100.0));
}

// print-speed is in hundredths of mm per second (2540 per inch per second).
int speed_value(int printSpeed) {
  if (printSpeed <= 0) return kDefaultSpeed;
  return std::clamp(int(std::lround(printSpeed / 2540.0)), kMinSpeed, kMaxSpeed);
}

namespace {

// The job's mode if it gave a known one; else a dither for photos or high
// quality; else the printer's default mode.
int resolve_mode(const JobChoices& choices) {
  int mode = print_mode_index(choices.jobPrintMode);
  if (mode >= 0) return mode;
  if (choices.photo || choices.highQuality) return print_mode_index(kPhotoPrintMode);
  mode = print_mode_index(choices.defaultPrintMode);
  return mode >= 0 ? mode : print_mode_index(kDefaultPrintMode);
}

// Hundredths of a millimetre as dots at the resolution, never negative.
int16_t dots(int hundredthsMm, int resolution) {
  return int16_t(std::clamp<long>(std::lround(hundredthsMm * double(resolution) / 2540.0), 0, 32000));
}

// The writers' label mode for PAPPL's label-mode-configured; none for a
// mode the writers do not know (they finish with tear-off then).
int16_t label_mode(int papplMode) {
  static const struct {
    int pappl;
    LabelMode mode;
  } kModes[] = {{PAPPL_LABEL_MODE_TEAR_OFF, kLabelModeTearOff},
                {PAPPL_LABEL_MODE_PEEL_OFF, kLabelModePeelOff},
                {PAPPL_LABEL_MODE_CUTTER, kLabelModeCutter},
                {PAPPL_LABEL_MODE_CUTTER_DELAYED, kLabelModeCutterBatch},
                {PAPPL_LABEL_MODE_REWIND, kLabelModeRewind}};
  for (const auto& known : kModes)
    if (known.pappl == papplMode) return known.mode;
  return kLabelModeNone;
}

// The writers' media type for a quillon-media-type keyword.
int16_t media_type(const std::string& keyword) {
  if (keyword == kMediaTypes[1]) return kMediaTypeDirectThermal;
  if (keyword == kMediaTypes[2]) return kMediaTypeThermalTransfer;
  return kMediaTypeNone;
}

// Hundredths of a millimetre as whole millimetres, as the writers state sizes.
int16_t whole_mm(int hundredthsMm) { return int16_t(std::clamp<long>(std::lround(hundredthsMm / 100.0), 1, 32000)); }

}  // namespace

// Every field the writers read, from the job's choices.
print_doc resolve_job_settings(const LabelLanguage& language, const JobChoices& choices) {
  print_doc doc{};
  doc.copies = std::max(1, choices.copies);
  doc.speed = int16_t(speed_value(choices.printSpeed));
  doc.darkness = int16_t(darkness_value(language, choices.printDarkness, choices.darknessConfigured));
  doc.mediaTracking = choices.continuousMedia ? 0 : 1;
  doc.zplMediaTracking = choices.continuousMedia ? 1 : 2;
  doc.blackMark = choices.markedMedia ? 1 : 0;
  doc.pageWidth = whole_mm(choices.mediaWidth);
  doc.pageHeight = whole_mm(choices.mediaLength);
  // ^PW and ^LL in the printer's dots (TSPL's SIZE stays in millimetres).
  doc.widthDots = dots(choices.mediaWidth, language.resolution);
  doc.lengthDots = dots(choices.mediaLength, language.resolution);
  doc.horizontal = dots(choices.leftOffset, language.resolution);
  doc.vertical = dots(choices.topOffset, language.resolution);
  doc.labelMode = label_mode(choices.labelMode);
  doc.mediaType = media_type(choices.mediaType);
  doc.mode = int16_t(resolve_mode(choices));
  doc.isZlib = language.offersZlibBitmap && choices.zlibBitmap ? 1 : 0;
  return doc;
}

}  // namespace app
