// What becomes of a document received on a printer's raw port.
#include "app/rawport/raw_route.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "app/jobs/raw_print.h"

namespace app {

namespace {

// A conversion from a document's language to a printer's: the format the
// job is submitted in, for the MIME filter that converts it. None yet: ZPL
// for a TSPL printer or for another resolution ends its job (kNoConversion).
struct Conversion {
  const char* fromFormat;  // the document's raw format ("application/x-zpl")
  const char* toFormat;    // the printer's raw format
  const char* jobFormat;   // the format the job is submitted in
};
// ZPL for a TSPL printer is drawn by the ZPL interpreter (jobs/zpl_print.h).
const Conversion kConversions[] = {
    {"application/x-zpl", "application/x-tspl", "application/x-zpl"},
};

// The conversion of a document format for the printer's, or null.
const Conversion* find_conversion(const char* from, const char* to) {
  for (const Conversion& conversion : kConversions)
    if (conversion.fromFormat != nullptr && std::strcmp(conversion.fromFormat, from) == 0 &&
        std::strcmp(conversion.toFormat, to) == 0)
      return &conversion;
  return nullptr;
}

// "ZPL" or "TSPL" for a raw format.
const char* language_name(const char* rawFormat) {
  for (const LabelLanguage& language : label_languages())
    if (std::strcmp(language.rawFormat, rawFormat) == 0)
      return language.statusLanguage == StatusLanguage::Zpl ? "ZPL" : "TSPL";
  return "?";
}

// A refusal with its reason.
RawRoute refused(pappl_jreason_t reason, std::string message) { return {nullptr, reason, std::move(message)}; }

// The refusal reasons a refused document may hold, by keyword.
const struct {
  const char* keyword;
  pappl_jreason_t reason;
} kRefusalReasons[] = {
    {"aborted-by-system", PAPPL_JREASON_ABORTED_BY_SYSTEM},
    {"document-format-error", PAPPL_JREASON_DOCUMENT_FORMAT_ERROR},
    {"document-unprintable-error", PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR},
};
constexpr size_t kMaxRefusalBytes = 1024;

}  // namespace

namespace {
const char* const kRefusedSuffix = ".refused";
const char* const kSpoolPrefix = "rawport-";
}  // namespace

std::string refused_document_path(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + kRefusedSuffix;
}

bool is_refused_document(const char* path) {
  if (path == nullptr) return false;
  const char* slash = std::strrchr(path, '/');
  const char* base = slash != nullptr ? slash + 1 : path;
  const size_t length = std::strlen(base), suffix = std::strlen(kRefusedSuffix);
  return std::strncmp(base, kSpoolPrefix, std::strlen(kSpoolPrefix)) == 0 && length > suffix &&
         std::strcmp(base + length - suffix, kRefusedSuffix) == 0;
}

bool write_refused_document(const std::string& path, const RawRoute& route) {
  const char* keyword = kRefusalReasons[0].keyword;
  for (const auto& known : kRefusalReasons)
    if (known.reason == route.reason) keyword = known.keyword;
  std::ofstream out(path, std::ios::trunc | std::ios::binary);
  out << keyword << '\n' << route.message.substr(0, kMaxRefusalBytes / 2) << '\n';
  return bool(out.flush());
}

bool end_refused_job(pappl_job_t* job) {
  char text[kMaxRefusalBytes + 1] = "";
  const char* path = papplJobGetFilename(job);
  const int fd = path != nullptr ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd >= 0) {
    const ssize_t got = read(fd, text, kMaxRefusalBytes);
    text[got > 0 ? got : 0] = '\0';
    close(fd);
  }
  const std::string content = text;
  const size_t newline = content.find('\n');
  const std::string keyword = content.substr(0, newline);
  std::string message = newline == std::string::npos ? "" : content.substr(newline + 1);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  pappl_jreason_t reason = PAPPL_JREASON_DOCUMENT_FORMAT_ERROR;
  for (const auto& known : kRefusalReasons)
    if (keyword == known.keyword) reason = known.reason;
  if (message.empty()) message = "The raw port refused the document.";
  papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
  papplJobSetMessage(job, "%s", message.c_str());
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
  return false;
}

RawRoute route_raw_document(const LabelLanguage& printer, const ReceivedDocument& document) {
  if (document.overLimit)
    return refused(PAPPL_JREASON_ABORTED_BY_SYSTEM,
                   "The raw port stream was larger than " + std::to_string(document.limit >> 20) +
                       " MB (raw-port-max-mb): nothing was printed.");
  // Recognised as a document sent as application/octet-stream is.
  const char* format = detect_label_format(document.head, document.headLength, nullptr);
  if (format == nullptr)
    return refused(PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                   "The raw port received neither ZPL nor TSPL: nothing was printed.");
  if (std::strcmp(format, printer.rawFormat) != 0) {
    if (const Conversion* conversion = find_conversion(format, printer.rawFormat)) return {conversion->jobFormat, PAPPL_JREASON_NONE, ""};
    return refused(PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                   std::string(language_name(format)) + " was sent to a " + language_name(printer.rawFormat) +
                       " printer and cannot be converted: nothing was printed.");
  }
  if (!document.endsBetweenLabels)
    return refused(PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                   "The connection ended in the middle of a label: nothing was printed.");
  return {printer.rawFormat, PAPPL_JREASON_NONE, ""};
}

}  // namespace app
