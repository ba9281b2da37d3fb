// The server's state file: printers, their settings and defaults, kept
// across restarts.
//
// PAPPL 1.3.1 writes the state itself but leaves out two settings a label
// printer needs: print-speed-default (never written, although read back) and
// printer-darkness-configured when it is 0. After each save they are added
// to each printer's section, where PAPPL's loader reads them.
//
// Nor does it keep a printer's pause: every printer came back idle after a
// restart, and its pending jobs (started at once, server_stop.h) printed, or
// were caught by the next stop before they sent anything and submitted
// again as new jobs, the user's job aborted (job_requeue.h). The paused
// printers' ids are written beside the state ("<state>.paused", one a
// line: PAPPL's loader warns about any line of its file it does not know)
// and paused again once the state is loaded, before any job starts.
#include "app/server/app_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/server/app_system.h"

// PAPPL 1.3.1 exports, but does not declare, the call that marks its
// configuration changed (its own setters use it); used to put a save off.
extern "C" void _papplSystemConfigChanged(pappl_system_t* system);

namespace app {

namespace {

// The settings PAPPL leaves out, per printer id.
struct LeftOut {
  int speedDefault;
  int darknessConfigured;
};

void collect_left_out(pappl_printer_t* printer, void* data) {
  pappl_pr_driver_data_t driver;
  papplPrinterGetDriverData(printer, &driver);
  (*static_cast<std::map<int, LeftOut>*>(data))[papplPrinterGetID(printer)] = {driver.speed_default,
                                                                             driver.darkness_configured};
}

// The id="N" of a "<Printer ...>" line, or -1.
int printer_id(const std::string& line) {
  const size_t at = line.find(" id=\"");
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 5);
}

// The state's text with the left-out settings after each printer's opening line.
std::string add_left_out(const std::string& text, const std::map<int, LeftOut>& settings) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    out << line << '\n';
    if (line.compare(0, 9, "<Printer ") != 0) continue;
    auto found = settings.find(printer_id(line));
    if (found == settings.end()) continue;
    out << "print-speed-default " << found->second.speedDefault << '\n';
    out << "printer-darkness-configured " << found->second.darknessConfigured << '\n';
  }
  return out.str();
}

// Adds a paused printer's id to the list.
void collect_paused(pappl_printer_t* printer, void* data) {
  // (A printer paused while it prints stays processing until its job ends:
  // PAPPL 1.3.1 does not tell that pause apart, so a stop meanwhile loses it.)
  if (papplPrinterGetState(printer) == IPP_PSTATE_STOPPED)
    static_cast<std::vector<int>*>(data)->push_back(papplPrinterGetID(printer));
}

// The ids of the paused printers, in PAPPL's order.
std::vector<int> paused_printers(pappl_system_t* system) {
  std::vector<int> paused;
  papplSystemIteratePrinters(system, collect_paused, &paused);
  return paused;
}

// The paused printers of the last snapshot (main loop only: the save
// callback and the stop timer take snapshots, the timer below compares).
std::vector<int> g_pausedSaved;

// Where the paused printers' ids are kept, beside the state.
std::string paused_file_path() { return state_file_path() + ".paused"; }

// A state as PAPPL wrote it, with the settings it leaves out and the
// printers paused.
struct Snapshot {
  std::string text;
  std::map<int, LeftOut> settings;
  std::vector<int> paused;
};

// An open descriptor, closed when it goes out of scope.
struct Fd {
  int fd;
  explicit Fd(int value) : fd(value) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// PAPPL's state and the settings it leaves out. PAPPL writes only to a named
// file (and refuses links such as /proc/self/fd): a scratch file next to the
// state, made owner-only first, read back and removed; no fsync, so it stays
// in the page cache and costs the main loop little. Returns what went wrong,
// empty when nothing did.
std::string take_snapshot(pappl_system_t* system, Snapshot& snapshot) {
  const std::string scratch = state_file_path() + ".snapshot";
  {
    Fd made(open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (made.fd < 0 || fchmod(made.fd, 0600) != 0) return "cannot write " + scratch + ": " + std::strerror(errno);
  }
  const bool saved = papplSystemSaveState(system, scratch.c_str());
  Fd file(saved ? open(scratch.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1);
  const int openError = errno;
  unlink(scratch.c_str());
  if (!saved) return "PAPPL could not write " + scratch;
  if (file.fd < 0) return "cannot read " + scratch + " back: " + std::strerror(openError);
  snapshot.text.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return "cannot read " + scratch + " back: " + std::strerror(errno);
    if (got == 0) break;
    snapshot.text.append(buffer, static_cast<size_t>(got));
  }
  papplSystemIteratePrinters(system, collect_left_out, &snapshot.settings);
  snapshot.paused = paused_printers(system);
  g_pausedSaved = snapshot.paused;
  return "";
}

// Writes text to path through a file next to it renamed over (readers see
// the old file or the new one, never half of one), owner-only: the state
// names devices. Returns what went wrong, empty when nothing did.
std::string replace_file(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  auto failed = [](const std::string& what) { return what + ": " + std::strerror(errno); };
  {
    Fd file(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.fd < 0 || fchmod(file.fd, 0600) != 0) return failed("cannot write " + temp);
    for (size_t done = 0; done < text.size();) {
      const ssize_t wrote = write(file.fd, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return failed("cannot write " + temp);
      done += static_cast<size_t>(wrote);
    }
    if (fsync(file.fd) != 0) return failed("cannot write " + temp);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) return failed("cannot replace " + path);
  return "";
}

// The paused printers' ids, one a line.
std::string paused_text(const std::vector<int>& paused) {
  std::string text;
  for (int id : paused) text += std::to_string(id) + "\n";
  return text;
}

// Writes the state and the paused printers (the paused ones first: a
// printer named in them but gone from the state is passed over at the
// start); empty, or what went wrong.
std::string write_state(const Snapshot& snapshot) {
  const std::string paused = replace_file(paused_file_path(), paused_text(snapshot.paused));
  const std::string state = replace_file(state_file_path(), add_left_out(snapshot.text, snapshot.settings));
  return !state.empty() ? state : paused;
}

// What the last write of the state ended with: empty, or what went wrong;
// counted, so that the main loop reports each change once.
struct SaveOutcome {
  std::string error;
  uint64_t number = 0;
};

// The one thread that writes the state file, so that PAPPL's main loop (which
// accepts connections) only takes a snapshot in memory. Snapshots that arrive
// while one is written replace each other: a burst of changes, one write.
// The thread never calls PAPPL, so it may outlive the system; it is joined
// at the final save, or at exit (writing what is still pending).
class Saver {
 public:
  Saver() : thread_(&Saver::run, this) {}
  ~Saver() { stop(); }
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  // Hands the newest state over to be written.
  void want(Snapshot snapshot) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = std::move(snapshot);
      wanted_ = true;
    }
    wake_.notify_one();
  }

  // How the last write ended.
  SaveOutcome outcome() {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcome_;
  }

  // Writes what is pending and ends the thread.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Writes each newest state until stopped with nothing pending.
  void run() {
    for (;;) {
      Snapshot snapshot;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return wanted_ || stopping_; });
        if (!wanted_) return;
        snapshot = std::move(pending_);
        wanted_ = false;
      }
      std::string error = write_state(snapshot);
      std::lock_guard<std::mutex> lock(mutex_);
      outcome_.error = std::move(error);
      ++outcome_.number;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  Snapshot pending_;      // under mutex_
  bool wanted_ = false;   // under mutex_
  bool stopping_ = false; // under mutex_
  SaveOutcome outcome_;   // under mutex_
  std::thread thread_;    // last: starts once everything above is set
};

// The saver, started with the first save.
Saver& saver() {
  static Saver instance;
  return instance;
}

// How the last save ended as the log and the web interface show it: empty,
// or what went wrong. Set by the main loop, read by the web page's threads.
class SaveReport {
 public:
  // Takes the outcome; true when it differs from the one shown.
  bool set(const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error == error_) return false;
    error_ = error;
    return true;
  }
  std::string error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

 private:
  mutable std::mutex mutex_;
  std::string error_;  // under mutex_
};

SaveReport& save_report() {
  static SaveReport instance;
  return instance;
}

// The web interface's link to the state page while the state is not saved
// (in the navigation bar of every page and the home page's status), and the page.
constexpr const char* kNotSavedLink = "Settings not saved";
constexpr const char* kStatePage = "/state";

// Tells the log and the web interface how a save ended, once per change.
// Called from PAPPL's save callback only: PAPPL 1.3.1 takes no footer
// change once it runs, so the web interface shows a link instead, and its
// timers run under the system's lock, which adding a link takes.
void report_save(pappl_system_t* system, const std::string& error) {
  if (!save_report().set(error)) return;
  const std::string path = state_file_path();
  if (!error.empty()) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR,
             "The printers, their settings and queued jobs are not saved to '%s' (%s): they are lost when the "
             "server stops.", path.c_str(), error.c_str());
    papplSystemAddLink(system, kNotSavedLink, kStatePage,
                       pappl_loptions_t(PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS));
  } else {
    papplLog(system, PAPPL_LOGLEVEL_INFO, "The state is saved to '%s' again.", path.c_str());
    papplSystemRemoveLink(system, kNotSavedLink);
  }
}

// The number of the saver's last outcome that the main loop has seen
// (main loop only).
uint64_t g_reportedSave = 0;

// GET /state: where the state is kept and whether the last save worked.
bool serve_state_page(pappl_client_t* client, void*) {
  const std::string error = save_report().error();
  const std::string path = state_file_path();
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return false;
  papplClientHTMLHeader(client, "Saved State", 0);
  papplClientHTMLPuts(client, "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">\n"
                              "<h1 class=\"title\">Saved State</h1>\n<p id=\"state-status\">");
  if (error.empty()) {
    papplClientHTMLPuts(client, "The printers, their settings and queued jobs are saved in ");
    papplClientHTMLEscape(client, path.c_str(), 0);
    papplClientHTMLPuts(client, ".");
  } else {
    papplClientHTMLPuts(client, "<strong>The printers, their settings and queued jobs are not saved</strong>: ");
    papplClientHTMLEscape(client, error.c_str(), 0);
    papplClientHTMLPuts(client, ". They are lost when the server stops. Make the folder of ");
    papplClientHTMLEscape(client, path.c_str(), 0);
    papplClientHTMLPuts(client, " writable by the server's user (or free space on its disk): the server saves "
                                "again within seconds.");
  }
  papplClientHTMLPuts(client, "</p>\n</div></div></div>\n");
  papplClientHTMLFooter(client);
  return true;
}

// How often the main loop takes a snapshot at most while changes keep coming.
constexpr auto kSnapshotInterval = std::chrono::seconds(2);

// PAPPL's save callback, called from its main loop after changes (PAPPL
// 1.3.1 calls it there after every change, new jobs included, and the
// snapshot waits for every printer's lock while jobs hold them). Within
// kSnapshotInterval of the last snapshot the save is put off: marking the
// configuration changed again makes PAPPL call back on a later pass of its
// loop (the timer below makes one each second) and, at the end, make its
// final call. That last call, once papplSystemRun has left its loop (no
// longer running), writes the state here and now, after what was pending,
// so the state is complete when the server ends. A snapshot that cannot be
// taken is reported and tried again the same way.
bool save_state(pappl_system_t* system, void*) {
  static std::chrono::steady_clock::time_point last;  // main loop only
  if (const SaveOutcome outcome = saver().outcome(); outcome.number != g_reportedSave) {
    g_reportedSave = outcome.number;
    report_save(system, outcome.error);
  }
  Snapshot snapshot;
  if (!papplSystemIsRunning(system)) {
    saver().stop();
    std::string error = take_snapshot(system, snapshot);
    if (error.empty()) error = write_state(snapshot);
    report_save(system, error);
    return error.empty();
  }
  const auto now = std::chrono::steady_clock::now();
  if (last.time_since_epoch().count() != 0 && now - last < kSnapshotInterval) {
    _papplSystemConfigChanged(system);
    return true;
  }
  last = now;
  if (const std::string error = take_snapshot(system, snapshot); !error.empty()) {
    report_save(system, error);
    _papplSystemConfigChanged(system);
    return false;
  }
  saver().want(std::move(snapshot));
  return true;
}

// Each second on PAPPL's main loop: wakes it, so that a put-off save is made
// soon. A write of the saver that failed, or that ends a failure shown,
// marks the configuration changed: the save callback then reports it (and a
// failed save is tried again with a new snapshot). Others pass unseen, or
// every write would bring another. A printer paused or resumed since the
// last snapshot makes a save due too (PAPPL 1.3.1's pause and resume mark no
// change: nothing of it was kept).
bool watch_saves(pappl_system_t* system, void*) {
  const SaveOutcome outcome = saver().outcome();
  if (outcome.number != g_reportedSave && (!outcome.error.empty() || outcome.error != save_report().error()))
    _papplSystemConfigChanged(system);
  else if (paused_printers(system) != g_pausedSaved)
    _papplSystemConfigChanged(system);
  return true;
}

// Pauses again the printers that were paused when the state was saved.
void pause_saved_printers(pappl_system_t* system) {
  std::ifstream in(paused_file_path());
  for (int id = 0; in >> id;) {
    pappl_printer_t* printer = id > 0 ? papplSystemFindPrinter(system, nullptr, id, nullptr) : nullptr;
    if (printer != nullptr) papplPrinterPause(printer);  // (none: deleted since)
  }
  g_pausedSaved = paused_printers(system);
}

// A directory and its missing parents, each made 0700 (the XDG base
// directory rules for the configuration folder); empty, or what went wrong.
std::string make_directories(const std::string& path) {
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return "cannot make " + part + ": " + std::strerror(errno);
    if (at == std::string::npos) break;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
  return "";
}

// The folder of a file path.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string config_directory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config != '\0') return config;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.config";
  return "";
}

std::string state_file_path() {
  const std::string file = std::string(kAppName) + ".state";
  if (getuid() == 0) return "/var/lib/" + file;
  const std::string dir = config_directory();
  return dir.empty() ? "" : dir + "/" + file;
}

bool prepare_server_folders(const std::string& spool) {
  const std::string path = state_file_path();
  if (path.empty()) {
    std::fprintf(stderr, "%s: Neither HOME nor XDG_CONFIG_HOME is set: nowhere private to keep the server's state; "
                         "set one of them.\n", kAppName);
    return false;
  }
  const std::string folder = folder_of(path);
  // The folder is made when missing, then written to as a save writes to it.
  std::string error = make_directories(folder);
  if (error.empty()) {
    const std::string probe = path + ".snapshot";
    Fd file(open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.fd < 0) error = "cannot write " + probe + ": " + std::strerror(errno);
    else unlink(probe.c_str());
  }
  // A state that is there but cannot be read would be replaced by an empty one.
  if (error.empty() && access(path.c_str(), R_OK) != 0 && errno != ENOENT)
    error = "cannot read " + path + ": " + std::strerror(errno);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: The server's state folder %s cannot be used (%s): it keeps the printers, their "
                         "settings and queued jobs. Make it writable, or set XDG_CONFIG_HOME to another folder.\n",
                 kAppName, folder.c_str(), error.c_str());
    return false;
  }
  if (error = make_directories(spool); !error.empty()) {
    std::fprintf(stderr, "%s: The spool folder %s cannot be made (%s).\n", kAppName, spool.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool keep_state(pappl_system_t* system) {
  const std::string path = state_file_path();
  if (path.empty()) return false;  // (prepare_server_folders has said why)
  papplSystemLoadState(system, path.c_str());
  pause_saved_printers(system);  // (before the main loop starts any job)
  papplSystemSetSaveCallback(system, save_state, nullptr);
  papplSystemAddTimerCallback(system, 0, 1, watch_saves, nullptr);
  papplSystemAddResourceCallback(system, kStatePage, "text/html", serve_state_page, nullptr);
  return true;
}

bool save_state_now(pappl_system_t* system) {
  saver().stop();  // (what was pending is written first)
  Snapshot snapshot;
  std::string error = take_snapshot(system, snapshot);
  if (error.empty()) error = write_state(snapshot);
  if (!error.empty())
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "The state could not be saved to '%s' at the stop (%s).",
             state_file_path().c_str(), error.c_str());
  return error.empty();
}

}  // namespace app
