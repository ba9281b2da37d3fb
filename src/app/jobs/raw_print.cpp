// Documents already in the printer's language, sent as they are.
#include "app/jobs/raw_print.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/drivers/label_language.h"
#include "app/jobs/job_requeue.h"
#include "app/jobs/job_start.h"
#include "app/jobs/zpl_print.h"
#include "app/web/last_label.h"

namespace app {

namespace {

// Reads the whole document; false on a read error or one too large to keep.
bool read_document(const char* path, std::vector<uint8_t>& bytes) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    if (bytes.size() + size_t(got) > kMaxKeptLabel) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  close(fd);
  return got == 0;
}

// Copies the file to the device once, in large pieces.
bool send_file(const char* path, pappl_device_t* device) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t buffer[65536];
  ssize_t got;
  bool sent = true;
  while (sent && (got = read(fd, buffer, sizeof buffer)) > 0) sent = papplDeviceWrite(device, buffer, size_t(got)) >= 0;
  close(fd);
  papplDeviceFlush(device);
  return sent && got == 0;
}

}  // namespace

// Each copy is the whole document; a cancel takes effect between copies.
bool print_raw_file(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  if (job_zpl_is_drawn(job)) return print_zpl_drawn(job, options, device);  // ZPL for another resolution
  const JobStart start = start_job_output(job, device, JobWork::kSends);
  if (start.result != JobStartResult::kPrint) return job_start_return(job, start);
  apply_kept_options(job, *options);  // a job submitted again after a restart
  const char* path = papplJobGetFilename(job);
  if (path == nullptr) return papplJobIsCanceled(job);  // canceled before it started
  pappl_printer_t* printer = papplJobGetPrinter(job);
  std::vector<uint8_t> document;
  if (read_document(path, document)) keep_last_label(papplPrinterGetID(printer), std::move(document));
  papplJobSetImpressions(job, 1);
  for (int copy = 0; copy < options->copies && !papplJobIsCanceled(job); ++copy) {
    if (!send_file(path, device)) {
      papplJobSetMessage(job, "Unable to send the document to the printer.");
      return false;
    }
  }
  papplJobSetImpressionsCompleted(job, 1);
  return true;
}

// The first non-blank bytes against each language's signature.
const char* detect_label_format(const unsigned char* header, size_t length, void*) {
  size_t start = 0;
  while (start < length && (header[start] == ' ' || header[start] == '\r' || header[start] == '\n' ||
                            header[start] == '\t'))
    ++start;
  for (const LabelLanguage& language : label_languages()) {
    const size_t n = std::strlen(language.rawSignature);
    if (length - start >= n && std::memcmp(header + start, language.rawSignature, n) == 0) return language.rawFormat;
  }
  return nullptr;
}

}  // namespace app
