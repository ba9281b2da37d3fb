// From a job's IPP choices to the settings record the page writers read.
#pragma once

#include <string>

#include "app/drivers/label_language.h"
#include "frame/print_doc.h"

namespace app {

// The five print modes as keywords of the "quillon-print-mode" attribute, in
// the writers' mode order (0 threshold 128 ... 4 ordered dither 16x16).
extern const char* const kPrintModes[5];
extern const char* const kPrintModeAttribute;    // "quillon-print-mode"
extern const char* const kDefaultPrintMode;      // a threshold: barcodes stay sharp
extern const char* const kPhotoPrintMode;        // the dither for photos and high quality
extern const char* const kZlibBitmapAttribute;   // "quillon-zlib-bitmap" (TSPL printers)
// "quillon-media-type": what the printer prints on, as a printer setting;
// "printer-setting" (the default) sends nothing and leaves the printer's own.
extern const char* const kMediaTypeAttribute;
extern const char* const kMediaTypes[3];       // printer-setting, direct-thermal, thermal-transfer
extern const char* const kDefaultMediaType;    // printer-setting
// "quillon-raw-port": the printer's own raw TCP port (0, the default: none),
// a printer setting an administrator gives (rawport/raw_port_setting.h).
extern const char* const kRawPortAttribute;
constexpr int kMaxRawPort = 65535;

// "quillon-zpl-made-for": the resolution the printer's ZPL documents are
// written for; "printer" (the default) is the printer's own.
extern const char* const kZplMadeForAttribute;
extern const char* const kZplMadeFor[4];       // printer, 203dpi, 300dpi, 600dpi
extern const char* const kDefaultZplMadeFor;   // printer

// The dots per inch of a quillon-zpl-made-for keyword; 0 for "printer" (and
// for a keyword it does not know).
int zpl_made_for_dpi(const std::string& keyword);

// The print mode of a keyword, or -1 for one that is not a print mode.
int print_mode_index(const std::string& keyword);

// What a job asks for, in IPP units, before it is mapped onto the printer.
struct JobChoices {
  int mediaWidth = 10160;          // hundredths of mm
  int mediaLength = 15240;
  int topOffset = 0;               // media-top-offset, hundredths of mm
  int leftOffset = 0;              // media-left-offset, hundredths of mm
  bool continuousMedia = false;    // media-tracking continuous (else gap)
  bool markedMedia = false;        // media-tracking mark: black marks on the back
  int labelMode = 0;               // the printer's label-mode-configured (a pappl_label_mode_t bit), 0 none
  std::string mediaType;           // the printer's quillon-media-type-default, empty when none
  int printDarkness = 0;           // print-darkness, -100..100
  int darknessConfigured = 50;     // printer-darkness-configured, 0..100
  int printSpeed = 0;              // print-speed, hundredths of mm/s; 0 the printer's own
  std::string jobPrintMode;        // the job's quillon-print-mode, empty when not given
  std::string defaultPrintMode;    // the printer's quillon-print-mode-default
  bool highQuality = false;        // print-quality=high
  bool photo = false;              // print-content-optimize=photo
  bool zlibBitmap = false;         // the printer's quillon-zlib-bitmap setting
  int copies = 1;
};

// Print speed used when a job states none, inches per second.
constexpr int kDefaultSpeed = 4;
constexpr int kMinSpeed = 2;
constexpr int kMaxSpeed = 6;

// The writers' settings for the job on a printer of the language.
print_doc resolve_job_settings(const LabelLanguage& language, const JobChoices& choices);

// The printer's darkness value (~SD or DENSITY) for the two IPP darkness settings.
int darkness_value(const LabelLanguage& language, int printDarkness, int darknessConfigured);

// Inches per second for an IPP print-speed.
int speed_value(int printSpeed);

}  // namespace app
