#include "app/jobs/job_thread.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "app/jobs/device_open.h"
#include "app/jobs/stop_signal.h"

extern "C" void* _papplJobProcess(pappl_job_t* job);
extern "C" void _papplPrinterCheckJobs(pappl_printer_t* printer);

namespace app {

namespace {

std::mutex g_lock;
std::condition_variable g_turnEnded;
std::map<int, int> g_running;               // printer id: its jobs being processed (turns held)
std::deque<std::pair<int, int>> g_taken;    // (printer id, job id) given a thread, newest last
std::map<int, int> g_threads;               // printer id: its job threads inside _papplJobProcess
std::set<int> g_deleting;                   // printers being deleted: no job starts
// Job ids only grow and PAPPL never gives a printer id twice while the
// server runs: the newest few thousand are enough to compare with.
constexpr size_t kTakenKept = 4096;
// How often a waiting thread looks for the server stopping.
constexpr std::chrono::milliseconds kStopCheck(100);

// Adds a pending job that has its document to the list of ids.
void collect_pending(pappl_job_t* job, void* data) {
  const char* file = papplJobGetFilename(job);
  if (papplJobGetState(job) == IPP_JSTATE_PENDING && file != nullptr && *file != '\0')
    static_cast<std::vector<int>*>(data)->push_back(papplJobGetID(job));
}

// The id of the printer's oldest pending job without a thread, now taken
// by this one; 0 when there is none.
int take_oldest_pending(pappl_printer_t* printer, int printerId) {
  std::vector<int> pending;
  papplPrinterIterateActiveJobs(printer, collect_pending, &pending, 1, 0);
  std::sort(pending.begin(), pending.end());
  std::lock_guard<std::mutex> lock(g_lock);
  for (int jobId : pending) {
    const std::pair<int, int> key(printerId, jobId);
    if (std::find(g_taken.begin(), g_taken.end(), key) != g_taken.end()) continue;
    g_taken.push_back(key);
    if (g_taken.size() > kTakenKept) g_taken.pop_front();
    return jobId;
  }
  return 0;
}

// Whether the printer is being deleted.
bool deleting(int printerId) {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_deleting.count(printerId) != 0;
}

// Counts a job thread of the printer while it runs inside _papplJobProcess.
class JobThreadCount {
 public:
  explicit JobThreadCount(int printerId) : printerId_(printerId) {
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_threads[printerId_];
  }
  ~JobThreadCount() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (--g_threads[printerId_] == 0) g_threads.erase(printerId_);
  }
  JobThreadCount(const JobThreadCount&) = delete;
  JobThreadCount& operator=(const JobThreadCount&) = delete;

 private:
  int printerId_;
};

}  // namespace

void set_printer_deleting(int printerId, bool on) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (on) g_deleting.insert(printerId);
  else g_deleting.erase(printerId);
}

bool printer_jobs_idle(int printerId) {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_threads.count(printerId) == 0 && g_running.count(printerId) == 0;
}

int jobs_being_processed() {
  std::lock_guard<std::mutex> lock(g_lock);
  int count = 0;
  for (const auto& printer : g_running) count += printer.second;
  return count;
}

PrinterTurn::PrinterTurn(pappl_system_t* system, int printerId) : printerId_(printerId) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(g_lock);
      if (g_running[printerId_] == 0) break;
      g_turnEnded.wait_for(lock, kStopCheck);
      if (g_running[printerId_] == 0) break;
    }
    if (server_must_stop(system)) break;  // (PAPPL asked without our lock)
  }
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_running[printerId_];
  held_ = true;
}

PrinterTurn::PrinterTurn(int printerId) : printerId_(printerId) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto running = g_running.find(printerId_);
  if (running != g_running.end() && running->second > 0) return;
  ++g_running[printerId_];
  held_ = true;
}

PrinterTurn::~PrinterTurn() {
  if (!held_) return;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (--g_running[printerId_] == 0) g_running.erase(printerId_);
  }
  g_turnEnded.notify_all();
}

bool job_threads_installed() {
  if (dlsym(RTLD_DEFAULT, "_papplJobProcess") == reinterpret_cast<void*>(&_papplJobProcess) &&
      dlsym(RTLD_DEFAULT, "_papplPrinterCheckJobs") == reinterpret_cast<void*>(&_papplPrinterCheckJobs))
    return true;
  std::fprintf(stderr, "quillon-printer-app: PAPPL's job threads are not this application's; refusing to start.\n");
  return false;
}

}  // namespace app

// PAPPL's job thread: PAPPL's processing of the printer's oldest pending job.
// (The job PAPPL started the thread for, and its printer, are looked up
// again after the wait: either may be gone by then.)
extern "C" void* _papplJobProcess(pappl_job_t* dispatched) {
  using Process = void* (*)(pappl_job_t*);
  static const Process pappl_process = reinterpret_cast<Process>(dlsym(RTLD_NEXT, "_papplJobProcess"));
  if (pappl_process == nullptr) return nullptr;
  pappl_system_t* system = papplPrinterGetSystem(papplJobGetPrinter(dispatched));
  const int printerId = papplPrinterGetID(papplJobGetPrinter(dispatched));
  const int dispatchedId = papplJobGetID(dispatched);
  const app::JobThreadCount counted(printerId);  // (a printer's deletion waits for it)
  if (app::deleting(printerId)) return nullptr;
  app::PrinterTurn turn(system, printerId);
  pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
  if (printer == nullptr) return nullptr;
  const int jobId = app::take_oldest_pending(printer, printerId);
  pappl_job_t* job = jobId != 0 ? papplPrinterFindJob(printer, jobId) : nullptr;
  if (job == nullptr) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "No pending job left for the thread of job %d: it ends.", dispatchedId);
    return nullptr;
  }
  if (jobId != dispatchedId) papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Processed before the newer job %d.", dispatchedId);
  app::JobDeviceScope scope(system);  // (PAPPL opens the job's device)
  return pappl_process(job);
}

// PAPPL's look for a printer's next job (it starts a job thread). PAPPL
// 1.3.1 calls it from the end of a job, when a job arrives, from status
// requests and more; for a printer being deleted it does nothing here:
// PAPPL's own test of the printer's deletion flag comes before its lock and
// is never set by our deletion (printer_delete.cpp), so a job started then
// would run on a printer that is freed under it.
extern "C" void _papplPrinterCheckJobs(pappl_printer_t* printer) {
  using Check = void (*)(pappl_printer_t*);
  static const Check pappl_check = reinterpret_cast<Check>(dlsym(RTLD_NEXT, "_papplPrinterCheckJobs"));
  if (pappl_check == nullptr || printer == nullptr || app::deleting(papplPrinterGetID(printer))) return;
  pappl_check(printer);
}
