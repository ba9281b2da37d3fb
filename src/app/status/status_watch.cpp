// Each printer's status, asked in the background and kept.
#include "app/status/status_watch.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/jobs/stop_signal.h"
#include "app/status/status_query.h"
#include "app/status/status_web.h"

namespace app {
namespace {

// How often an idle printer is asked, and after how many unanswered
// queries in a row it is shown offline. A printer that has not answered
// once since the server started (one without status queries, or switched
// off) is asked far less often.
constexpr std::chrono::milliseconds kPollInterval(2000);
constexpr std::chrono::milliseconds kSilentPollInterval(30000);
constexpr std::chrono::milliseconds kFirstPollDelay(200);
constexpr unsigned kMissedForOffline = 2;
// How often a waiting job asks again, and checks for its cancel.
constexpr std::chrono::milliseconds kJobRetryInterval(2000);
constexpr std::chrono::milliseconds kCancelCheck(100);

// Whether a device URI names a plain network printer (port 9100 style).
bool is_socket_uri(const std::string& uri) { return uri.rfind("socket://", 0) == 0; }
// Whether a device URI names a file, which has no status to ask.
bool is_file_uri(const std::string& uri) { return uri.rfind("file:", 0) == 0; }

// One printer's watch: its poller thread and the status it keeps.
class StatusWatch {
 public:
  // Starts the poller of printer.
  StatusWatch(pappl_printer_t* printer, StatusLanguage language)
      : printer_(printer), language_(language), thread_(&StatusWatch::run, this) {}

  // Stops the poller, waiting for a query under way.
  ~StatusWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // The printer's status dialect.
  StatusLanguage language() const { return language_; }

  // Whether the printer has given a valid answer since the server started
  // and still answers.
  bool answers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return answeredOnce_ && !status_.offline;
  }

  // A copy of the kept status.
  PrinterStatus status() {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
  }

  // Takes the outcome of one query and shows it in the printer's reasons.
  void record(bool answered, const PrinterCondition& condition) {
    std::string before, sentence;  // before is only for the log
    {
      std::lock_guard<std::mutex> lock(mutex_);
      before = status_sentence(status_);
      if (answered) {
        status_.known = true;
        status_.offline = false;
        status_.condition = condition;
        missed_ = 0;
        answeredOnce_ = true;
      } else if (++missed_ >= kMissedForOffline) {
        status_.known = true;
        status_.offline = true;
      }
      sentence = status_sentence(status_);
    }
    if (sentence != before) papplLogPrinter(printer_, PAPPL_LOGLEVEL_INFO, "Printer status: %s.", sentence.c_str());
    show(sentence);
    apply();
  }

  // Puts the kept status into the printer's reasons when they differ from
  // what was put there last (one thread at a time, so the last put stays).
  void apply() {
    std::lock_guard<std::mutex> applying(applyMutex_);
    pappl_preason_t reasons;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reasons = status_reasons(status_);
      if (applied_ && reasons == appliedReasons_) return;
      applied_ = true;
      appliedReasons_ = reasons;
    }
    papplPrinterSetReasons(printer_, reasons, kStatusReasons & ~reasons);
  }

 private:
  // Puts the sentence on the printer's page, if it is not there yet.
  void show(const std::string& sentence) {
    std::lock_guard<std::mutex> lock(shownMutex_);
    if (sentence == shown_) return;
    show_status_sentence(printer_, shown_, sentence);
    shown_ = sentence;
  }

  // Asks the printer whenever it is not printing, until stopped.
  void run() {
    std::chrono::milliseconds pause = kFirstPollDelay;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, pause, [this] { return stopping_; });
        if (stopping_) return;
      }
      if (papplPrinterGetState(printer_) != IPP_PSTATE_PROCESSING) poll_once();
      pause = next_pause();
    }
  }

  // The wait before the next query.
  std::chrono::milliseconds next_pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !answeredOnce_ && missed_ >= kMissedForOffline ? kSilentPollInterval : kPollInterval;
  }

  // One query to an idle printer: over a connection of its own for a network
  // printer, else through PAPPL's device when no job holds it.
  void poll_once() {
    const std::string uri = papplPrinterGetDeviceURI(printer_);
    if (is_file_uri(uri)) return;
    PrinterCondition condition;
    bool answered = false;
    if (is_socket_uri(uri)) {
      answered = query_socket(uri, language_, kAnswerTimeoutMs, condition);
    } else {
      pappl_device_t* device = papplPrinterOpenDevice(printer_);
      if (device == nullptr) return;  // a job has it
      answered = query_device(device, language_, kAnswerTimeoutMs, condition);
      papplPrinterCloseDevice(printer_);
    }
    record(answered, condition);
  }

  pappl_printer_t* printer_;
  StatusLanguage language_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  PrinterStatus status_;
  unsigned missed_ = 0;
  bool answeredOnce_ = false;
  std::mutex applyMutex_;
  bool applied_ = false;
  pappl_preason_t appliedReasons_ = PAPPL_PREASON_NONE;
  std::mutex shownMutex_;
  std::string shown_ = status_sentence(PrinterStatus{});  // as add_status_pages shows it
  std::thread thread_;  // last: starts once everything above is set
};

// The watches of all printers.
std::mutex g_watchesMutex;
std::map<pappl_printer_t*, std::shared_ptr<StatusWatch>> g_watches;

// The watch of a printer, or null.
std::shared_ptr<StatusWatch> find_watch(pappl_printer_t* printer) {
  std::lock_guard<std::mutex> lock(g_watchesMutex);
  const auto found = g_watches.find(printer);
  return found == g_watches.end() ? nullptr : found->second;
}

// Waits for interval unless the job is canceled or the server stops
// first; false when it was.
bool pause_unless_canceled(pappl_job_t* job, std::chrono::milliseconds interval) {
  for (std::chrono::milliseconds waited(0); waited < interval; waited += kCancelCheck) {
    if (papplJobIsCanceled(job) || job_must_stop(job)) return false;
    std::this_thread::sleep_for(kCancelCheck);
  }
  return !papplJobIsCanceled(job) && !job_must_stop(job);
}

}  // namespace

void start_status_watch(pappl_printer_t* printer, StatusLanguage language) {
  std::lock_guard<std::mutex> lock(g_watchesMutex);
  std::shared_ptr<StatusWatch>& watch = g_watches[printer];
  if (watch) return;
  add_status_pages(printer);
  watch = std::make_shared<StatusWatch>(printer, language);
}

void stop_status_watch(pappl_printer_t* printer) {
  std::shared_ptr<StatusWatch> watch;
  {
    std::lock_guard<std::mutex> lock(g_watchesMutex);
    const auto found = g_watches.find(printer);
    if (found == g_watches.end()) return;
    watch = std::move(found->second);
    g_watches.erase(found);
  }
  // The watch ends (and its thread is joined) when the last holder lets go.
}

bool apply_kept_status(pappl_printer_t* printer) {
  if (std::shared_ptr<StatusWatch> watch = find_watch(printer)) watch->apply();
  return true;
}

PrinterStatus kept_status(pappl_printer_t* printer) {
  std::shared_ptr<StatusWatch> watch = find_watch(printer);
  return watch ? watch->status() : PrinterStatus{};
}

bool wait_for_printable(pappl_job_t* job, pappl_device_t* device) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  std::shared_ptr<StatusWatch> watch = find_watch(printer);
  if (!watch || is_file_uri(papplPrinterGetDeviceURI(printer))) return true;
  bool waited = false;
  for (;;) {
    // A printer that does not answer may still print: only a printer that
    // says it cannot print holds the job. (One that has not answered the
    // background queries is not asked here: its silence would cost the job
    // PAPPL's 10 s read timeout.)
    if (!watch->answers()) break;
    PrinterCondition condition;
    const bool answered = query_device(device, watch->language(), kAnswerTimeoutMs, condition);
    watch->record(answered, condition);
    if (!answered || !stops_printing(condition)) break;
    if (!waited) {
      const std::string sentence = status_sentence(watch->status());
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Waiting for the printer: %s.", sentence.c_str());
      papplJobSetReasons(job, PAPPL_JREASON_PRINTER_STOPPED, PAPPL_JREASON_NONE);
      papplJobSetMessage(job, "Waiting for the printer: %s.", sentence.c_str());
      waited = true;
    }
    if (!pause_unless_canceled(job, kJobRetryInterval)) return false;
  }
  if (waited) {
    papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
    papplJobSetMessage(job, "Printing.");
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The printer is ready again.");
  }
  return true;
}

}  // namespace app
