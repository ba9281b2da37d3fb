// A job being printed as labels: its settings, its output and its page.
#include "app/jobs/label_job.h"

#include <cstring>
#include <string>

#include "app/drivers/media_names.h"
#include "app/jobs/device_watch.h"
#include "app/jobs/job_requeue.h"

namespace app {

namespace {

// The keyword of an attribute of the job, or empty.
std::string job_keyword(pappl_job_t* job, const char* name) {
  ipp_attribute_t* attr = papplJobGetAttribute(job, name);
  const char* value = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
  return value != nullptr ? value : "";
}

// The xxx-default of a vendor attribute among the printer's driver
// attributes (a copy PAPPL makes), as text.
std::string printer_default(ipp_t* driverAttrs, const char* name) {
  std::string defName = std::string(name) + "-default";
  char value[256] = "";
  if (ipp_attribute_t* attr = ippFindAttribute(driverAttrs, defName.c_str(), IPP_TAG_ZERO))
    ippAttributeString(attr, value, sizeof value);
  return value;
}

// The printer's label-mode-configured.
int printer_label_mode(pappl_printer_t* printer) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  return int(data.mode_configured);
}

// The printer's largest page in its dots: its widest label (a few dots to
// spare) by 39 in.
bool page_fits(const LabelLanguage& language, const cups_page_header2_t& header) {
  const uint32_t maxWidth = uint32_t(language.maxMediaWidth * language.resolution / 2540 + 6);
  const uint32_t maxLength = uint32_t(39 * language.resolution + 20);
  return header.cupsWidth <= maxWidth && header.cupsHeight <= maxLength;
}

}  // namespace

// Job attributes as PAPPL resolved them, plus the two vendor settings.
JobChoices job_choices(pappl_job_t* job, const pappl_pr_options_t& options) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  JobChoices choices;
  choices.mediaWidth = options.media.size_width;
  choices.mediaLength = options.media.size_length;
  choices.topOffset = options.media.top_offset;
  choices.leftOffset = options.media.left_offset;
  choices.continuousMedia = options.media.tracking == PAPPL_MEDIA_TRACKING_CONTINUOUS;
  choices.markedMedia = options.media.tracking == PAPPL_MEDIA_TRACKING_MARK;
  choices.labelMode = printer_label_mode(printer);
  choices.printDarkness = options.print_darkness;
  choices.darknessConfigured = options.darkness_configured;
  choices.printSpeed = options.print_speed;
  choices.jobPrintMode = job_keyword(job, kPrintModeAttribute);
  if (choices.jobPrintMode.empty()) choices.jobPrintMode = kept_job_option(job, kPrintModeAttribute);
  choices.highQuality = options.print_quality == IPP_QUALITY_HIGH;
  choices.photo = options.print_content_optimize == PAPPL_CONTENT_PHOTO;
  ipp_t* driverAttrs = papplPrinterGetDriverAttributes(printer);  // one copy for the vendor defaults
  choices.mediaType = printer_default(driverAttrs, kMediaTypeAttribute);
  choices.defaultPrintMode = printer_default(driverAttrs, kPrintModeAttribute);
  choices.zlibBitmap = printer_default(driverAttrs, kZlibBitmapAttribute) == "true";
  ippDelete(driverAttrs);
  choices.copies = options.copies;
  return choices;
}

// Refuses pages of another resolution or beyond the largest label.
cups_page_header2_t label_page_header(const pappl_pr_options_t& options) {
  cups_page_header2_t label = options.header;
  int width = options.media.size_width, length = options.media.size_length;
  snap_to_label_size(width, length);
  label.cupsWidth = unsigned((int64_t(width) * label.HWResolution[0] + 1270) / 2540);
  label.cupsHeight = unsigned((int64_t(length) * label.HWResolution[1] + 1270) / 2540);
  label.cupsBytesPerLine = (label.cupsWidth * label.cupsBitsPerPixel + 7) / 8;
  return label;
}

bool start_label_page(pappl_job_t* job, LabelJob& labels, const cups_page_header2_t& header, RowOrder order) {
  const uint32_t resolution = uint32_t(labels.language.resolution);
  if (header.HWResolution[0] != resolution || header.HWResolution[1] != resolution) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Page resolution %ux%u dpi: the printer prints %u dpi.", header.HWResolution[0],
                       header.HWResolution[1], resolution);
    return false;
  }
  if (!page_fits(labels.language, header)) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Page of %ux%u dots is larger than the printer's largest label.", header.cupsWidth,
                       header.cupsHeight);
    return false;
  }
  if (!labels.page.start(header.cupsWidth, header.cupsHeight, labels.doc.mode, order,
                         labels.language.sendsPageStream)) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Page of %ux%u dots cannot be held in memory.", header.cupsWidth, header.cupsHeight);
    return false;
  }
  return true;
}

// One label format per page, printed doc.copies times by the printer.
bool finish_label_page(pappl_job_t* job, LabelJob& labels) {
  if (papplJobIsCanceled(job)) {
    labels.page.release();
    return true;
  }
  PageImage image = labels.page.image(uint32_t(labels.doc.copies));
  const bool made = labels.language.writePage(labels.doc, image, labels.sink);
  labels.page.release();
  if (!made) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Not enough memory to encode the label.");
    return false;
  }
  if (labels.sink.failed()) {
    if (!device_failure_explained())  // (a stalled printer's message is kept)
      papplJobSetMessage(job, "Unable to send the label to the printer: %s.", std::strerror(labels.sink.error()));
    return false;
  }
  ++labels.labelsWritten;
  return true;
}

}  // namespace app
