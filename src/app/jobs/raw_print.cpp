// Documents already in the printer's language, sent as they are.
#include "app/jobs/raw_print.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "app/drivers/label_language.h"
#include "app/jobs/device_watch.h"
#include "app/jobs/job_requeue.h"
#include "app/jobs/job_start.h"
#include "app/jobs/raw_label_count.h"
#include "app/jobs/raw_language.h"
#include "app/rawport/raw_route.h"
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

// The labels one copy of the document prints (0 when it cannot be read).
int64_t document_labels(const char* path, StatusLanguage language) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  RawLabelCounter counter(language);
  uint8_t buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) counter.feed(buffer, size_t(got));
  close(fd);
  return counter.labels();
}

// A count for PAPPL's int impressions.
int impressions(int64_t count) { return int(std::clamp<int64_t>(count, 0, INT_MAX)); }

}  // namespace

// Each copy is the whole document; a cancel takes effect between copies.
bool print_raw_file(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  if (is_refused_document(papplJobGetFilename(job))) return end_refused_job(job);  // (raw port: its reason)
  if (job_zpl_is_drawn(job)) return print_zpl_drawn(job, options, device);  // ZPL for another resolution
  const JobStart start = start_job_output(job, device, JobWork::kSends);
  if (start.result != JobStartResult::kPrint) return job_start_return(job, start);
  apply_kept_options(job, *options);  // a job submitted again after a restart
  const char* path = papplJobGetFilename(job);
  if (path == nullptr) return papplJobIsCanceled(job);  // canceled before it started
  pappl_printer_t* printer = papplJobGetPrinter(job);
  std::vector<uint8_t> document;
  if (read_document(path, document)) keep_last_label(papplPrinterGetID(printer), std::move(document));
  // The labels printed, not the documents sent: a raw document may hold
  // many labels, or only settings.
  const LabelLanguage* language = find_language(papplPrinterGetDriverName(printer));
  const int64_t labels = language != nullptr ? document_labels(path, language->statusLanguage) : 1;
  papplJobSetImpressions(job, impressions(labels));
  int64_t copiesSent = 0;
  for (int copy = 0; copy < options->copies && !papplJobIsCanceled(job); ++copy) {
    if (!send_file(path, device)) {
      papplJobSetImpressionsCompleted(job, impressions(labels * copiesSent));
      if (!device_failure_explained())  // (a stalled printer's message is kept)
        papplJobSetMessage(job, "Unable to send the document to the printer.");
      return false;
    }
    ++copiesSent;
  }
  // PAPPL 1.3.1 adds one impression itself once this callback returns true
  // (filter_raw in its job-process.c): one less is added here.
  papplJobSetImpressionsCompleted(job, impressions(labels * copiesSent) - 1);
  return true;
}

// The language its commands are in (raw_language.h).
const char* detect_label_format(const unsigned char* header, size_t length, void*) {
  return raw_format(detect_raw_language(header, length).language);
}

}  // namespace app
