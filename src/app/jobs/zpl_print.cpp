// ZPL documents drawn by the interpreter and printed as pictures through the
// printer's own writer (BITMAP on TSPL printers, a Z64 graphic on ZPL ones).
//
// The label is the job's media (the printer's loaded media unless the job's
// media-col names another), the ZPL drawn from its top-left corner as a ZPL
// printer with that media prints it; what lies beyond it is cut. Darkness,
// speed, print mode and media tracking are the printer's settings: the
// document's ~SD, ^PR, ^MM, ^MN and the like are read and logged, not
// obeyed, because one printer serves documents from many systems and its
// settings are the ones made for its media. Host queries (~HS, ~HQ…) are
// never sent: only the drawn pictures are.
#include "app/jobs/zpl_print.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/drivers/job_settings.h"
#include "app/jobs/job_requeue.h"
#include "app/jobs/job_start.h"
#include "app/jobs/label_job.h"
#include "app/jobs/raw_print.h"
#include "app/jobs/stop_signal.h"
#include "label/interpreter.h"

namespace app {

namespace {

// The most serial copies of one label drawn, each its own picture.
constexpr int kMaxSerialCopies = 10000;
// The interpreter's messages written to the job's log.
constexpr size_t kMaxLoggedMessages = 20;

// How each language's writer lays the page on the label. The ZPL writer
// sends every page under ^POI (turned by 180 degrees, as the filters do),
// so a picture that must print as drawn is turned first; the TSPL writer
// prints the page as it is (DIRECTION 0).
struct PageTurn {
  StatusLanguage language;
  bool writerTurnsPage;
};
constexpr PageTurn kPageTurns[] = {{StatusLanguage::Zpl, true}, {StatusLanguage::Tspl, false}};

// Whether the language's writer turns the page by 180 degrees.
bool writer_turns_page(const LabelLanguage& language) {
  for (const PageTurn& turn : kPageTurns)
    if (turn.language == language.statusLanguage) return turn.writerTurnsPage;
  return false;
}

struct OptionsDeleter {
  void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};
using PrintOptions = std::unique_ptr<pappl_pr_options_t, OptionsDeleter>;

// Why a document could not be read.
enum class ReadResult { kRead, kUnreadable, kTooLarge };

// Reads the whole document, up to kMaxDrawnZplBytes.
ReadResult read_zpl_document(const char* path, std::vector<uint8_t>& bytes) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadResult::kUnreadable;
  uint8_t buffer[65536];
  ssize_t got;
  ReadResult result = ReadResult::kRead;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    if (bytes.size() + size_t(got) > kMaxDrawnZplBytes) {
      result = ReadResult::kTooLarge;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  close(fd);
  return got < 0 ? ReadResult::kUnreadable : result;
}

// The xxx-default of a vendor attribute of the printer, as text.
std::string printer_keyword(pappl_printer_t* printer, const char* name) {
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);  // a copy
  const std::string defName = std::string(name) + "-default";
  char value[256] = "";
  if (ipp_attribute_t* attr = ippFindAttribute(attrs, defName.c_str(), IPP_TAG_ZERO))
    ippAttributeString(attr, value, sizeof value);
  ippDelete(attrs);
  return value;
}

// What the drawing of one job has done so far.
struct DrawnJob {
  pappl_job_t* job;
  LabelJob& labels;
  cups_page_header2_t header{};  // the label page: the job's media at the printer's resolution
  long long jobCopies = 1;
  long long printed = 0;         // labels printed (each copy counted)
  bool failed = false;           // reason and message set
  bool stopping = false;         // the server is stopping
  std::string cut{};             // the first label larger than the media, told in the job's message
};

// Notes a label whose ^PW or ^LL is beyond the media: it is cut to the media.
void note_cut(DrawnJob& drawn, const label::LabelPicture& picture) {
  const int width = int(drawn.header.cupsWidth), length = int(drawn.header.cupsHeight);
  if (!drawn.cut.empty() || (picture.print_width <= width && picture.label_length <= length)) return;
  drawn.cut = "label " + std::to_string(picture.label) + " (" + std::to_string(std::max(picture.print_width, 0)) +
              " x " + std::to_string(std::max(picture.label_length, 0)) + " dots) is larger than the media (" +
              std::to_string(width) + " x " + std::to_string(length) + " dots) and was cut to it";
  papplLogJob(drawn.job, PAPPL_LOGLEVEL_WARN, "ZPL %s.", drawn.cut.c_str());
}

// Logs the printer settings a label carries: read, not obeyed.
void log_kept_settings(pappl_job_t* job, const label::LabelPicture& picture) {
  for (const label::Setting& setting : picture.settings)
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Label %d: %s%s read, not obeyed (the printer's own setting applies).",
                picture.label, setting.command.c_str(), setting.params.substr(0, 40).c_str());
}

// One drawn picture printed its number of times; false stops the drawing.
bool print_picture(DrawnJob& drawn, label::LabelPicture& picture) {
  pappl_job_t* job = drawn.job;
  if (papplJobIsCanceled(job)) return false;
  if (job_must_stop(job)) {
    drawn.stopping = true;
    return false;
  }
  if (picture.copy == 0) log_kept_settings(job, picture);
  note_cut(drawn, picture);
  if (picture.bitmap.width == 0 || picture.bitmap.height == 0) {
    const std::string why = picture.messages.empty() ? "nothing to draw" : picture.messages.front().text;
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "ZPL label %d could not be drawn: %s.", picture.label, why.c_str());
    drawn.failed = true;
    return false;
  }
  // A serial copy is printed once; a label without serial fields carries its quantity.
  const long long times = std::min<long long>((picture.serial ? 1 : picture.quantity) * drawn.jobCopies, INT32_MAX);
  if (!start_label_page(job, drawn.labels, drawn.header)) {
    drawn.failed = true;
    return false;
  }
  label::Bitmap& bitmap = picture.bitmap;
  if (writer_turns_page(drawn.labels.language)) label::turn_half(bitmap);
  const uint32_t rows = std::min<uint32_t>(uint32_t(bitmap.height), drawn.header.cupsHeight);
  for (uint32_t y = 0; y < rows; ++y)
    drawn.labels.page.put_dots_row(y, bitmap.bits.data() + size_t(y) * bitmap.stride, uint32_t(bitmap.width));
  drawn.labels.doc.copies = int32_t(times);
  if (!finish_label_page(job, drawn.labels)) {
    drawn.failed = true;
    return false;
  }
  if (papplJobIsCanceled(job)) return false;
  drawn.printed = std::min<long long>(drawn.printed + times, INT_MAX);
  // (papplJobSetImpressionsCompleted adds to the count; papplJobSetImpressions sets the total.)
  papplJobSetImpressions(job, int(drawn.printed));
  papplJobSetImpressionsCompleted(job, int(times));
  return true;
}

// The interpreter's messages in the job's log; the first in its state message.
void tell_messages(pappl_job_t* job, const label::RenderResult& result, long long printed, const std::string& cut) {
  for (size_t i = 0; i < result.messages.size() && i < kMaxLoggedMessages; ++i) {
    const label::Message& message = result.messages[i];
    // (PAPPL's log formatting knows no size or long long conversions: the text is made here.)
    const std::string line = "ZPL label " + std::to_string(message.label) + ", byte " +
                             std::to_string(message.offset) + ": " + message.text;
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", line.c_str());
  }
  if (!cut.empty()) {
    const std::string text = std::to_string(printed) + " labels printed; ZPL " + cut + ".";
    papplJobSetMessage(job, "%s", text.c_str());
    return;
  }
  if (result.messages.empty()) return;
  const label::Message& first = result.messages.front();
  const std::string text = std::to_string(printed) + " labels printed; ZPL label " + std::to_string(first.label) +
                           ", byte " + std::to_string(first.offset) + ": " + first.text +
                           (result.messages.size() > 1 ? " (and more in the log)." : ".");
  papplJobSetMessage(job, "%s", text.c_str());
}

// The interpreter's options for the printer, the job's media and the setting.
label::RenderOptions render_options(const LabelLanguage& language, const print_doc& doc, int madeForDpi) {
  label::RenderOptions render;
  render.dots_per_mm = language.resolution / 25.4;
  render.width_dots = doc.widthDots;
  render.height_dots = doc.lengthDots;
  render.max_pictures_per_label = kMaxSerialCopies;
  if (madeForDpi > 0 && madeForDpi != language.resolution) render.made_for_dots_per_mm = madeForDpi / 25.4;
  return render;
}

}  // namespace

int printer_zpl_made_for(pappl_printer_t* printer) {
  return zpl_made_for_dpi(printer_keyword(printer, kZplMadeForAttribute));
}

bool zpl_is_drawn(const LabelLanguage& language, int madeForDpi) {
  if (language.statusLanguage != StatusLanguage::Zpl) return true;
  return madeForDpi > 0 && madeForDpi != language.resolution;
}

bool job_zpl_is_drawn(pappl_job_t* job) {
  const char* format = papplJobGetFormat(job);
  if (format == nullptr || (std::strcmp(format, "application/x-zpl") != 0 &&
                            std::strcmp(format, "application/vnd.zebra-zpl") != 0))
    return false;
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const LabelLanguage* language = find_language(papplPrinterGetDriverName(printer));
  return language != nullptr && zpl_is_drawn(*language, printer_zpl_made_for(printer));
}

bool print_zpl_drawn(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  const JobStart start = start_job_output(job, device, JobWork::kConverts);
  if (start.result != JobStartResult::kPrint) return job_start_return(job, start);
  apply_kept_options(job, *options);  // a job submitted again after a restart
  const char* path = papplJobGetFilename(job);
  if (path == nullptr) return papplJobIsCanceled(job);  // canceled before it started
  std::vector<uint8_t> document;
  switch (read_zpl_document(path, document)) {
    case ReadResult::kRead: break;
    case ReadResult::kUnreadable:
      papplJobSetMessage(job, "Unable to read the document: %s.", std::strerror(errno));
      return false;
    case ReadResult::kTooLarge:
      papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
      papplJobSetMessage(job, "ZPL document larger than %d MB: nothing was printed.", int(kMaxDrawnZplBytes >> 20));
      return false;
  }
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const LabelLanguage& language = *start.language;
  LabelJob labels(language, resolve_job_settings(language, job_choices(job, *options)), device,
                  papplPrinterGetID(printer));
  DrawnJob drawn{job, labels};
  drawn.jobCopies = std::max(1, options->copies);
  drawn.header.HWResolution[0] = drawn.header.HWResolution[1] = unsigned(language.resolution);
  drawn.header.cupsWidth = unsigned(labels.doc.widthDots);
  drawn.header.cupsHeight = unsigned(labels.doc.lengthDots);

  label::RenderOptions render = render_options(language, labels.doc, printer_zpl_made_for(printer));
  render.picture_sink = [&drawn](label::LabelPicture& picture) { return print_picture(drawn, picture); };
  const label::RenderResult result = label::render_zpl(document.data(), document.size(), render);
  if (papplJobIsCanceled(job)) return true;
  if (drawn.failed) return false;
  if (drawn.stopping) {
    if (drawn.printed == 0) {
      interrupted_before_output(job);  // kept for the next start
      return false;
    }
    papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "The server stopped after %d labels of the document.", int(drawn.printed));
    return false;
  }
  if (drawn.printed == 0) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "No ZPL label (^XA ... ^XZ) in the document: nothing was printed.");
    return false;
  }
  tell_messages(job, result, drawn.printed, drawn.cut);
  return true;
}

bool print_zpl_document(pappl_job_t* job, pappl_device_t* device, void*) {
  PrintOptions options(papplJobCreatePrintOptions(job, INT_MAX, false));
  if (!options) return false;
  if (!job_zpl_is_drawn(job)) return print_raw_file(job, options.get(), device);
  return print_zpl_drawn(job, options.get(), device);
}

// Each pair once (the languages share their formats).
void add_zpl_filters(pappl_system_t* system) {
  std::vector<std::string> added;
  for (const LabelLanguage& language : label_languages()) {
    if (std::find(added.begin(), added.end(), language.rawFormat) != added.end()) continue;
    added.push_back(language.rawFormat);
    if (language.statusLanguage != StatusLanguage::Zpl)
      papplSystemAddMIMEFilter(system, "application/x-zpl", language.rawFormat, print_zpl_document, nullptr);
    papplSystemAddMIMEFilter(system, "application/vnd.zebra-zpl", language.rawFormat, print_zpl_document, nullptr);
  }
}

}  // namespace app
