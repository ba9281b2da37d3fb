// The printer drivers (one per LabelLanguage row): what PAPPL needs to know of each.
#include "app/drivers/driver.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/drivers/job_settings.h"
#include "app/drivers/label_language.h"
#include "app/web/last_label.h"
#include "app/web/last_label_web.h"
#include "app/drivers/media_names.h"
#include "app/jobs/raster_driver.h"
#include "app/jobs/raw_print.h"
#include "app/rawport/raw_ports.h"
#include "app/status/status_watch.h"

namespace app {

namespace {

// The margin of every label size besides 0, hundredths of mm (see set_media).
constexpr int kLabelMargin = 1;

// The media names of each language, made once and kept for PAPPL's pointers.
struct MediaNames {
  std::vector<MediaSize> sizes;
};

const MediaNames& media_names(const LabelLanguage& language) {
  static const std::vector<MediaNames> all = [] {
    std::vector<MediaNames> names;
    for (const LabelLanguage& each : label_languages()) names.push_back({media_for_table(each.namedSizes)});
    return names;
  }();
  return all[size_t(&language - label_languages().begin())];
}

// Identify-Printer: a label printer has no display or sound to offer, so the
// message is shown in the printer's log.
void identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
  papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s", message != nullptr ? message : "");
}

// The printer is going away: stop asking it and drop its last label. PAPPL
// calls this holding the system's lock, after removing the printer's web
// resources itself (asking it to remove them again would wait on that lock).
void printer_deleted(pappl_printer_t* printer, pappl_pr_driver_data_t*) {
  stop_status_watch(printer);  // printer status: no more queries
  forget_last_label(papplPrinterGetID(printer));
  raw_ports_changed();  // its raw port closes
}

// Media: the named sizes, the custom range, one roll of 4 x 6 in labels with gaps.
//
// Margins: a label printer prints to every edge, but CUPS 2.4's driverless
// PPD names a size whose margins are all 0 "4x6.Borderless" and still writes
// "*DefaultPageSize: 4x6": with zero margins only, a queue's default size is
// one it does not list, and CUPS lays each page on Letter (a label at 45 %).
// So every size is offered twice (PAPPL's "borderless" pairs): with margins
// of 1 (0.01 mm, the default, plain names in CUPS) and with margins of 0
// (full bleed, "….Borderless" in CUPS). Both print the whole label.
void set_media(const LabelLanguage& language, pappl_pr_driver_data_t* data) {
  data->borderless = true;
  data->left_right = kLabelMargin;
  data->bottom_top = kLabelMargin;
  const std::vector<MediaSize>& sizes = media_names(language).sizes;
  data->num_media = 0;
  for (const MediaSize& size : sizes)
    if (data->num_media < PAPPL_MAX_MEDIA - 2) data->media[data->num_media++] = size.pwgName.c_str();
  data->media[data->num_media++] = kCustomMinimum;
  data->media[data->num_media++] = kCustomMaximum;

  pappl_media_col_t& media = data->media_default;
  std::memset(&media, 0, sizeof media);
  std::snprintf(media.size_name, sizeof media.size_name, "%s", kDefaultMedia);
  media.size_width = 10160;
  media.size_length = 15240;
  media.left_margin = media.right_margin = kLabelMargin;
  media.bottom_margin = media.top_margin = kLabelMargin;
  std::snprintf(media.source, sizeof media.source, "%s", "main-roll");
  std::snprintf(media.type, sizeof media.type, "%s", "labels");
  media.tracking = PAPPL_MEDIA_TRACKING_GAP;
  data->num_source = 1;
  data->source[0] = "main-roll";
  data->media_ready[0] = media;
  data->num_type = 2;
  data->type[0] = "labels";
  data->type[1] = "continuous";
  data->tracking_supported = PAPPL_MEDIA_TRACKING_CONTINUOUS | PAPPL_MEDIA_TRACKING_GAP;
  // Offsets in hundredths of mm, up to 1 inch (203 dots).
  data->left_offset_supported[0] = 0;
  data->left_offset_supported[1] = 2540;
  data->top_offset_supported[0] = 0;
  data->top_offset_supported[1] = 2540;
}

// IPP Everywhere printer attributes PAPPL 1.3.1 leaves to the driver (it
// copies the driver's attributes into every Get-Printer-Attributes answer).
void add_everywhere_attributes(ipp_t* attrs) {
  // Validate-Job answers carry no "preferred-attributes" (PAPPL makes them).
  ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  // One black: no color management, so "auto" is the only rendering intent.
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "print-rendering-intent-default", nullptr,
               "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "print-rendering-intent-supported", nullptr,
               "auto");
  // One-sided labels: a back side, were there one, would come unturned.
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "pwg-raster-document-sheet-back", nullptr,
               "normal");
}

// The vendor attributes: the print mode (both), the zlib bitmap (TSPL); and
// the IPP Everywhere attributes PAPPL leaves out.
void set_vendor_attributes(const LabelLanguage& language, pappl_pr_driver_data_t* data, ipp_t** attrs) {
  *attrs = ippNew();
  add_everywhere_attributes(*attrs);
  data->num_vendor = 0;
  data->vendor[data->num_vendor++] = kPrintModeAttribute;
  std::string supported = std::string(kPrintModeAttribute) + "-supported";
  std::string defName = std::string(kPrintModeAttribute) + "-default";
  ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), supported.c_str(), 5, nullptr, kPrintModes);
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), defName.c_str(), nullptr, kDefaultPrintMode);
  if (!language.offersZlibBitmap) return;
  data->vendor[data->num_vendor++] = kZlibBitmapAttribute;
  supported = std::string(kZlibBitmapAttribute) + "-supported";
  defName = std::string(kZlibBitmapAttribute) + "-default";
  ippAddBoolean(*attrs, IPP_TAG_PRINTER, supported.c_str(), 1);
  ippAddBoolean(*attrs, IPP_TAG_PRINTER, defName.c_str(), 0);
}

// Sizes the head cannot take are left out: a named size wider than the
// driver's widest label is dropped, the custom range ends at that width and
// a default too wide for the head becomes the first size left.
void fit_media_to_head(const LabelLanguage& language, pappl_pr_driver_data_t* data) {
  int kept = 0;
  for (int i = 0; i < data->num_media; ++i) {
    const char* name = data->media[i];
    pwg_media_t* size = std::strncmp(name, "roll_", 5) == 0 ? nullptr : pwgMediaForPWG(name);
    if (size != nullptr && size->width > language.maxMediaWidth) continue;
    data->media[kept++] = std::strcmp(name, kCustomMaximum) == 0 ? language.customMaximum : name;
  }
  data->num_media = kept;
  pappl_media_col_t& media = data->media_default;
  if (media.size_width <= language.maxMediaWidth || kept == 0) return;
  pwg_media_t* first = pwgMediaForPWG(data->media[0]);
  if (first == nullptr) return;
  std::snprintf(media.size_name, sizeof media.size_name, "%s", data->media[0]);
  media.size_width = first->width;
  media.size_length = first->length;
  data->media_ready[0] = media;
}

// What the printer prints on, as a printer setting ("quillon-media-type"):
// direct thermal (^MTD, SET RIBBON OFF), thermal transfer (^MTT, SET RIBBON
// ON), or the printer's own setting, which sends neither.
void add_media_type_attribute(pappl_pr_driver_data_t* data, ipp_t* attrs) {
  if (data->num_vendor >= PAPPL_MAX_VENDOR) return;
  data->vendor[data->num_vendor++] = kMediaTypeAttribute;
  const std::string supported = std::string(kMediaTypeAttribute) + "-supported";
  const std::string defName = std::string(kMediaTypeAttribute) + "-default";
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), supported.c_str(), 3, nullptr, kMediaTypes);
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), defName.c_str(), nullptr, kDefaultMediaType);
}

// The printer's raw TCP port ("quillon-raw-port"): 0 (none) by default,
// else the port a warehouse system writes labels to (rawport/).
void add_raw_port_attribute(pappl_pr_driver_data_t* data, ipp_t* attrs) {
  if (data->num_vendor >= PAPPL_MAX_VENDOR) return;
  data->vendor[data->num_vendor++] = kRawPortAttribute;
  const std::string supported = std::string(kRawPortAttribute) + "-supported";
  const std::string defName = std::string(kRawPortAttribute) + "-default";
  ippAddRange(attrs, IPP_TAG_PRINTER, supported.c_str(), 0, kMaxRawPort);
  ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, defName.c_str(), 0);
}

// For which resolution the printer's ZPL documents are written
// ("quillon-zpl-made-for"): as the printer (passed through on ZPL printers),
// or 203, 300 or 600 dpi (drawn at the printer's resolution, scaled).
void add_zpl_made_for_attribute(pappl_pr_driver_data_t* data, ipp_t* attrs) {
  if (data->num_vendor >= PAPPL_MAX_VENDOR) return;
  data->vendor[data->num_vendor++] = kZplMadeForAttribute;
  const std::string supported = std::string(kZplMadeForAttribute) + "-supported";
  const std::string defName = std::string(kZplMadeForAttribute) + "-default";
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), supported.c_str(), 4, nullptr, kZplMadeFor);
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), defName.c_str(), nullptr, kDefaultZplMadeFor);
}

}  // namespace

// The driver list, from the language records.
pappl_pr_driver_t* driver_list(int& count) {
  static std::vector<pappl_pr_driver_t> drivers = [] {
    std::vector<pappl_pr_driver_t> list;
    for (const LabelLanguage& language : label_languages())
      list.push_back({language.driverName, language.description, language.deviceId, nullptr});
    return list;
  }();
  count = int(drivers.size());
  return drivers.data();
}

// Everything a printer of one of our languages offers.
bool driver_callback(pappl_system_t*, const char* driverName, const char*, const char*, pappl_pr_driver_data_t* data,
                     ipp_t** attrs, void*) {
  const LabelLanguage* language = find_language(driverName);
  if (language == nullptr) return false;

  data->printfile_cb = print_raw_file;
  data->rstartjob_cb = raster_start_job;
  data->rstartpage_cb = raster_start_page;
  data->rwriteline_cb = raster_write_line;
  data->rendpage_cb = raster_end_page;
  data->rendjob_cb = raster_end_job;
  data->status_cb = printer_status_callback;
  data->identify_cb = identify;
  data->delete_cb = printer_deleted;
  data->format = language->rawFormat;
  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", language->makeAndModel);

  data->ppm = 40;  // 4 x 6 in labels at 4 in/s
  data->kind = PAPPL_KIND_LABEL | PAPPL_KIND_ROLL;
  data->color_supported = PAPPL_COLOR_MODE_MONOCHROME;
  data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  // 8-bit gray so that the print modes do the dithering; 1-bit accepted too.
  data->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8 | PAPPL_PWG_RASTER_TYPE_BLACK_1;
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
  data->duplex = PAPPL_DUPLEX_NONE;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->num_resolution = 1;
  data->x_resolution[0] = data->y_resolution[0] = language->resolution;
  data->x_default = data->y_default = language->resolution;
  set_media(*language, data);
  fit_media_to_head(*language, data);
  data->tracking_supported |= PAPPL_MEDIA_TRACKING_MARK;  // ^MNM, BLINE

  data->mode_supported = pappl_label_mode_t(language->labelModes);
  data->mode_configured = PAPPL_LABEL_MODE_TEAR_OFF;
  data->speed_supported[0] = kMinSpeed * 2540;
  data->speed_supported[1] = kMaxSpeed * 2540;
  data->speed_default = kDefaultSpeed * 2540;
  data->darkness_supported = language->darknessLevels;
  data->darkness_configured = 50;
  data->darkness_default = 0;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  set_vendor_attributes(*language, data, attrs);
  add_media_type_attribute(data, *attrs);
  add_raw_port_attribute(data, *attrs);
  add_zpl_made_for_attribute(data, *attrs);
  return true;
}

// The one supply of a label printer: its labels (level not reported).
static void set_supplies(pappl_printer_t* printer) {
  pappl_supply_t labels{};
  labels.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
  std::snprintf(labels.description, sizeof labels.description, "%s", "Labels");
  labels.is_consumed = true;
  labels.level = -2;  // unknown
  labels.type = PAPPL_SUPPLY_TYPE_OTHER;
  papplPrinterSetSupplies(printer, 1, &labels);
}

// Each printer gets its last-label page and picture on the web interface.
void printer_created(pappl_printer_t* printer, void*) {
  add_last_label_pages(printer);
  set_supplies(printer);
  // Printer status: asked in the background from now on.
  const LabelLanguage* language = find_language(papplPrinterGetDriverName(printer));
  if (language != nullptr)
    start_status_watch(printer, language->statusLanguage);
  raw_ports_changed();  // a raw port it was added with
}

// Printer status: the status kept by the background queries (status_watch).
bool printer_status_callback(pappl_printer_t* printer) { return apply_kept_status(printer); }

// Before a job sends data: waits while the printer reports a fault (status_watch).
bool wait_until_printer_ready(pappl_job_t* job, pappl_device_t* device) { return wait_for_printable(job, device); }

}  // namespace app
