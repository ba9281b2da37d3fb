// Every printer's status, asked in the background by one poller thread and
// kept.
//
// The poller asks each network printer over a non-blocking connection of its
// own, all of them from one poll(2) loop with a timer per printer, and puts
// what it learns into PAPPL (reasons, the status link, the log) with none of
// its own locks held. Locks: g_mutex guards the watches' status and the map;
// it is never held while calling PAPPL. PAPPL deletes a printer holding its
// system lock: stop_status_watch then waits only for a PAPPL call of the
// poller that uses that printer (such calls take the printer's lock, never
// the system's), never for a query or a device.
#include "app/status/status_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/jobs/stop_signal.h"
#include "app/status/status_query.h"
#include "app/status/status_web.h"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

// How often an idle printer is asked, and after how many unanswered
// queries in a row it is shown offline. A printer that has not answered
// once since the server started (one without status queries, or switched
// off) is asked far less often.
constexpr std::chrono::milliseconds kPollInterval(2000);
constexpr std::chrono::milliseconds kSilentPollInterval(30000);
constexpr std::chrono::milliseconds kFirstPollDelay(200);
constexpr unsigned kMissedForOffline = 2;
// After a TSPL printer's one byte, how long to listen for more: a printer
// that goes on talking did not send a status byte.
constexpr std::chrono::milliseconds kTsplQuiet(100);
constexpr size_t kMaxAnswerBytes = 512;
// How often a waiting job asks again, and checks for its cancel.
constexpr std::chrono::milliseconds kJobRetryInterval(2000);
constexpr std::chrono::milliseconds kCancelCheck(100);
// The longest a job waits for the first outcome of a network printer's
// background queries (its first query ends within kAnswerTimeoutMs).
constexpr std::chrono::milliseconds kFirstOutcomeWait(kFirstPollDelay + 2 * std::chrono::milliseconds(kAnswerTimeoutMs));

// Whether a device URI names a plain network printer (port 9100 style).
bool is_socket_uri(const std::string& uri) { return uri.rfind("socket://", 0) == 0; }
// Whether a device URI names a file, which has no status to ask.
bool is_file_uri(const std::string& uri) { return uri.rfind("file:", 0) == 0; }

// Where one printer's query stands (poller thread only).
enum class Phase { Idle, Connecting, Reading, Quiet };

// One printer's watch.
struct Watch {
  Watch(pappl_printer_t* printer, StatusLanguage language) : printer(printer), language(language) {}
  ~Watch() {
    close_connection();
    if (addresses != nullptr) httpAddrFreeList(addresses);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  void close_connection() {
    if (fd >= 0) close(fd);
    fd = -1;
    phase = Phase::Idle;
    answer.clear();
  }

  pappl_printer_t* const printer;
  const StatusLanguage language;
  // Under g_mutex:
  PrinterStatus status;
  unsigned missed = 0;
  bool answeredOnce = false;
  bool queriedOnce = false;  // a background query has ended (answered or not)
  bool dirty = false;    // status changed since it was last put into PAPPL
  bool removed = false;  // the printer is being deleted: no more PAPPL calls
  bool applied = false;
  pappl_preason_t appliedReasons = PAPPL_PREASON_NONE;
  // The poller thread's own:
  Clock::time_point due = Clock::now() + kFirstPollDelay;
  Clock::time_point deadline;
  Phase phase = Phase::Idle;
  int fd = -1;
  std::string answer;
  std::string uri;  // the URI addresses were resolved for
  http_addrlist_t* addresses = nullptr;
  std::string shown = status_sentence(PrinterStatus{});  // as add_status_pages shows it
};

std::mutex g_mutex;
std::condition_variable g_released;  // the poller left a PAPPL call
pappl_printer_t* g_inUse = nullptr;  // printer the poller is calling PAPPL about
std::map<pappl_printer_t*, std::shared_ptr<Watch>> g_watches;

// The watch of a printer, or null.
std::shared_ptr<Watch> find_watch(pappl_printer_t* printer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto found = g_watches.find(printer);
  return found == g_watches.end() ? nullptr : found->second;
}

// Takes the outcome of one query (g_mutex held).
void record_locked(Watch& watch, bool answered, const PrinterCondition& condition) {
  const PrinterStatus before = watch.status;
  watch.queriedOnce = true;
  if (answered) {
    watch.status.known = true;
    watch.status.offline = false;
    watch.status.condition = condition;
    watch.missed = 0;
    watch.answeredOnce = true;
  } else if (++watch.missed >= kMissedForOffline) {
    watch.status.known = true;
    watch.status.offline = true;
  }
  if (status_sentence(before) != status_sentence(watch.status) || !watch.applied) watch.dirty = true;
}

// Puts the kept status into the printer's reasons when they differ from what
// was put there last. PAPPL is called with no lock of ours held; when the
// status changed meanwhile, the newer reasons are put after.
void apply(Watch& watch) {
  for (int round = 0; round < 3; ++round) {
    pappl_preason_t reasons;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      reasons = status_reasons(watch.status);
      if (round == 0 && watch.applied && reasons == watch.appliedReasons) return;
      watch.applied = true;
      watch.appliedReasons = reasons;
    }
    papplPrinterSetReasons(watch.printer, reasons, kStatusReasons & ~reasons);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (status_reasons(watch.status) == reasons) return;
  }
}

// The one poller thread and its wake-up descriptor.
class Poller {
 public:
  Poller() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), thread_(&Poller::run, this) {}
  ~Poller() {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      stopping_ = true;
    }
    wake();
    thread_.join();
    if (wakeFd_ >= 0) close(wakeFd_);
  }
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  // Makes the poller look at the watches again.
  void wake() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0) {
      // The counter is full: the poller is woken anyway.
    }
  }

 private:
  // Runs fn(printer) unless the printer is being deleted; a deletion waits
  // for it to return (PAPPL is called with no lock of ours held).
  template <typename Fn>
  bool use_printer(Watch& watch, Fn fn) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (watch.removed) return false;
      g_inUse = watch.printer;
    }
    fn(watch.printer);
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_inUse = nullptr;
    }
    g_released.notify_all();
    return true;
  }

  // The watches to look after now; empty when stopping.
  std::vector<std::shared_ptr<Watch>> snapshot(bool& stopping) {
    std::lock_guard<std::mutex> lock(g_mutex);
    stopping = stopping_;
    std::vector<std::shared_ptr<Watch>> watches;
    watches.reserve(g_watches.size());
    for (const auto& entry : g_watches) watches.push_back(entry.second);
    return watches;
  }

  // Asks printers when their time comes, reads their answers as they come.
  void run() {
    std::vector<std::shared_ptr<Watch>> watches;
    std::vector<pollfd> fds;
    std::vector<Watch*> owners;
    for (;;) {
      bool stopping = false;
      watches = snapshot(stopping);
      if (stopping) return;
      Clock::time_point next = Clock::now() + kSilentPollInterval;
      fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
      owners.assign(1, nullptr);
      for (const std::shared_ptr<Watch>& watch : watches) {
        step(*watch, Clock::now());
        publish(*watch);
        if (watch->phase == Phase::Idle) {
          next = std::min(next, watch->due);
          continue;
        }
        next = std::min(next, watch->deadline);
        fds.push_back(pollfd{watch->fd, short(watch->phase == Phase::Connecting ? POLLOUT : POLLIN), 0});
        owners.push_back(watch.get());
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      const int ready = poll(fds.data(), fds.size(), int(std::max<long long>(0, std::min<long long>(wait, 60000))) + 1);
      if (ready <= 0) continue;
      if (fds[0].revents != 0) {
        uint64_t count;
        if (read(wakeFd_, &count, sizeof count) < 0) {
          // Nothing to read: woken by the timeout instead.
        }
      }
      for (size_t i = 1; i < fds.size(); ++i)
        if (fds[i].revents != 0) on_ready(*owners[i]);
    }
  }

  // Starts a query that is due, ends one whose time is up.
  void step(Watch& watch, Clock::time_point now) {
    if (watch.phase == Phase::Idle && now >= watch.due) start_query(watch, now);
    else if (watch.phase != Phase::Idle && now >= watch.deadline) finish_with_answer(watch);
  }

  // Asks an idle network printer; others are asked by their jobs (a USB
  // printer only before a job, over the job's own connection). A network
  // printer not yet asked since the server started is asked even while a
  // job of it waits: that job waits for this first outcome.
  void start_query(Watch& watch, Clock::time_point now) {
    watch.due = now + kPollInterval;
    bool processing = true, first = false;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      first = !watch.queriedOnce;
    }
    std::string uri;
    if (!use_printer(watch, [&](pappl_printer_t* printer) {
          processing = papplPrinterGetState(printer) == IPP_PSTATE_PROCESSING;
          const char* deviceUri = papplPrinterGetDeviceURI(printer);
          uri = deviceUri != nullptr ? deviceUri : "";
        }))
      return;
    if ((processing && !first) || !is_socket_uri(uri)) return;
    if (!resolve(watch, uri) || !connect_first(watch)) {
      finish(watch, false, PrinterCondition{});
      return;
    }
    watch.deadline = now + std::chrono::milliseconds(kAnswerTimeoutMs);
  }

  // Resolves the printer's host once per URI (a name waits for the resolver).
  static bool resolve(Watch& watch, const std::string& uri) {
    if (watch.addresses != nullptr && watch.uri == uri) return true;
    if (watch.addresses != nullptr) httpAddrFreeList(watch.addresses);
    watch.addresses = nullptr;
    watch.uri = uri;
    char scheme[32], userpass[256], host[256], resource[256];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, userpass, sizeof userpass, host,
                        sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
      return false;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port > 0 ? port : 9100);
    watch.addresses = httpAddrGetList(host, AF_UNSPEC, service);
    return watch.addresses != nullptr;
  }

  // Starts a non-blocking connection to the printer's first address.
  static bool connect_first(Watch& watch) {
    const http_addr_t& address = watch.addresses->addr;
    const int family = httpAddrFamily(const_cast<http_addr_t*>(&address));
    watch.fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (watch.fd < 0) return false;
    const socklen_t length = socklen_t(httpAddrLength(&address));
    if (connect(watch.fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return send_query(watch);
    if (errno != EINPROGRESS) return false;
    watch.phase = Phase::Connecting;
    return true;
  }

  // Sends the status query (a few bytes: all at once, or the printer is gone).
  static bool send_query(Watch& watch) {
    const std::string query = status_query(watch.language);
    if (send(watch.fd, query.data(), query.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(query.size()))
      return false;
    watch.phase = Phase::Reading;
    return true;
  }

  // The printer's connection is ready: connected, or answer bytes came.
  void on_ready(Watch& watch) {
    if (watch.phase == Phase::Connecting) {
      int error = 0;
      socklen_t size = sizeof error;
      if (getsockopt(watch.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0 || !send_query(watch))
        finish(watch, false, PrinterCondition{});
      return;
    }
    char buffer[256];
    const ssize_t n = recv(watch.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      finish_with_answer(watch);  // closed: what came is all there is
      return;
    }
    if (watch.phase == Phase::Quiet) {
      finish(watch, false, PrinterCondition{});  // more after a TSPL status byte: no status answer
      return;
    }
    watch.answer.append(buffer, size_t(n));
    const AnswerProgress progress = answer_progress(watch.language, watch.answer);
    if (progress == AnswerProgress::Complete && watch.language == StatusLanguage::Tspl) {
      watch.phase = Phase::Quiet;
      watch.deadline = Clock::now() + kTsplQuiet;
    } else if (progress != AnswerProgress::NeedMore || watch.answer.size() >= kMaxAnswerBytes) {
      finish_with_answer(watch);
    }
  }

  // Ends the query with what was received.
  void finish_with_answer(Watch& watch) {
    PrinterCondition condition;
    const bool answered = parse_status_answer(watch.language, watch.answer, condition);
    finish(watch, answered, condition);
  }

  // Ends the query and keeps its outcome; the next query is timed from now.
  void finish(Watch& watch, bool answered, const PrinterCondition& condition) {
    watch.close_connection();
    std::lock_guard<std::mutex> lock(g_mutex);
    record_locked(watch, answered, condition);
    const bool silent = !watch.answeredOnce && watch.missed >= kMissedForOffline;
    watch.due = Clock::now() + (silent ? kSilentPollInterval : kPollInterval);
  }

  // Puts a changed status into PAPPL: the log, the status link, the reasons.
  void publish(Watch& watch) {
    std::string sentence;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (!watch.dirty) return;
      watch.dirty = false;
      sentence = status_sentence(watch.status);
    }
    use_printer(watch, [&](pappl_printer_t* printer) {
      if (sentence != watch.shown) {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Printer status: %s.", sentence.c_str());
        show_status_sentence(printer, watch.shown, sentence);
        watch.shown = sentence;
      }
      apply(watch);
    });
  }

  const int wakeFd_;
  bool stopping_ = false;  // under g_mutex
  std::thread thread_;     // last: starts once everything above is set
};

// The poller, started with the first watch and stopped at exit.
Poller& poller() {
  static Poller instance;
  return instance;
}

// Waits for interval unless the job is canceled or the server stops first
// (a SIGTERM PAPPL has not seen yet included); false when it was.
bool pause_unless_ended(pappl_job_t* job, std::chrono::milliseconds interval) {
  for (std::chrono::milliseconds waited(0); waited < interval; waited += kCancelCheck) {
    if (papplJobIsCanceled(job) || job_must_stop(job)) return false;
    std::this_thread::sleep_for(kCancelCheck);
  }
  return !papplJobIsCanceled(job) && !job_must_stop(job);
}

}  // namespace

void start_status_watch(pappl_printer_t* printer, StatusLanguage language) {
  if (find_watch(printer)) return;
  add_status_pages(printer);  // PAPPL's system lock: none of ours held
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<Watch>& watch = g_watches[printer];
    if (!watch) watch = std::make_shared<Watch>(printer, language);
  }
  poller().wake();
}

void stop_status_watch(pappl_printer_t* printer) {
  std::unique_lock<std::mutex> lock(g_mutex);
  const auto found = g_watches.find(printer);
  if (found == g_watches.end()) return;
  found->second->removed = true;
  g_watches.erase(found);
  // Only a PAPPL call about this printer (which takes the printer's lock,
  // not the system's) is waited for; its query ends in the poller.
  g_released.wait(lock, [printer] { return g_inUse != printer; });
}

bool apply_kept_status(pappl_printer_t* printer) {
  if (std::shared_ptr<Watch> watch = find_watch(printer)) apply(*watch);
  return true;
}

PrinterStatus kept_status(pappl_printer_t* printer) {
  std::shared_ptr<Watch> watch = find_watch(printer);
  if (!watch) return PrinterStatus{};
  std::lock_guard<std::mutex> lock(g_mutex);
  return watch->status;
}

namespace {

// Waits until the background queries of a network printer have an outcome
// (an answer, or a query that failed), at most kFirstOutcomeWait; false
// when the job was canceled or the server stops meanwhile.
bool wait_for_first_outcome(pappl_job_t* job, Watch& watch) {
  for (std::chrono::milliseconds waited(0); waited < kFirstOutcomeWait; waited += kCancelCheck) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (watch.queriedOnce) return true;
    }
    if (!pause_unless_ended(job, kCancelCheck)) return false;
  }
  return true;
}

}  // namespace

bool wait_for_printable(pappl_job_t* job, pappl_device_t* device) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  std::shared_ptr<Watch> watch = find_watch(printer);
  const char* deviceUri = papplPrinterGetDeviceURI(printer);
  if (!watch || deviceUri == nullptr || is_file_uri(deviceUri)) return true;
  // PAPPL starts a job as soon as it is queued: a job kept over a restart
  // starts within milliseconds, before the first background query (which
  // could otherwise find the printer out of paper after the labels were
  // sent). Nothing is sent before that query's outcome.
  const bool network = is_socket_uri(deviceUri);
  if (network) {
    poller().wake();
    if (!wait_for_first_outcome(job, *watch)) return false;
  }
  bool waited = false;
  for (;;) {
    // A printer that does not answer may still print: only a printer that
    // says it cannot print holds the job. (A network printer that has not
    // answered the background queries is not asked here: its silence would
    // cost the job PAPPL's 10 s read timeout. Any other printer, which only
    // its jobs ask, is asked by the first one, and by every later one once
    // it has answered.)
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      const bool silent = network ? !watch->answeredOnce : watch->queriedOnce && !watch->answeredOnce;
      if (silent || watch->status.offline) break;
    }
    PrinterCondition condition;
    const bool answered = query_device(device, watch->language, kAnswerTimeoutMs, condition);
    PrinterStatus status;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      record_locked(*watch, answered, condition);
      status = watch->status;
    }
    poller().wake();  // the poller shows the new status
    if (!answered || !stops_printing(condition)) break;
    if (!waited) {
      const std::string sentence = status_sentence(status);
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Waiting for the printer: %s.", sentence.c_str());
      papplJobSetReasons(job, PAPPL_JREASON_PRINTER_STOPPED, PAPPL_JREASON_NONE);
      papplJobSetMessage(job, "Waiting for the printer: %s.", sentence.c_str());
      waited = true;
    }
    apply(*watch);  // the job's reason and the printer's agree at once
    if (!pause_unless_ended(job, kJobRetryInterval)) return false;
  }
  if (waited) {
    papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
    papplJobSetMessage(job, "Printing.");
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The printer is ready again.");
  }
  return true;
}

}  // namespace app
