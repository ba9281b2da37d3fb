// The server's stop without PAPPL's wait, and the jobs a stop left behind
// (see server_stop.h).
#include "app/server/server_stop.h"

#include <unistd.h>

#include <chrono>
#include <vector>

#include "app/jobs/device_watch.h"
#include "app/jobs/job_thread.h"
#include "app/jobs/stop_signal.h"
#include "app/server/app_state.h"

// PAPPL 1.3.1 exports, but does not declare, these two: a job's state as
// its own job code sets it, and the look for a printer's next job (our
// definition in job_thread.cpp, which passes it on to PAPPL's).
extern "C" void _papplJobSetState(pappl_job_t* job, ipp_jstate_t state);
extern "C" void _papplPrinterCheckJobs(pappl_printer_t* printer);

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// How long after the timer saw the stop the server ends whatever still runs:
// a backstop. Every wait of a job notices the stop within a second but one:
// PAPPL's 5 s sleep between two tries to open an unreachable printer, after
// which the job is kept for the next start (jobs/device_open.h).
constexpr auto kEndAtLatest = std::chrono::seconds(8);

// Adds the printer's active jobs to the count.
void count_active_jobs(pappl_printer_t* printer, void* data) {
  *static_cast<int*>(data) += papplPrinterGetNumberOfActiveJobs(printer);
}

// The timer: ends the process once the stop need not wait any more.
bool end_stop_when_due(pappl_system_t* system, void*) {
  static Clock::time_point seen;  // (main loop only)
  if (!server_must_stop(system)) return true;
  const auto now = Clock::now();
  if (seen.time_since_epoch().count() == 0) seen = now;
  int active = 0;
  papplSystemIteratePrinters(system, count_active_jobs, &active);
  if (active == 0) return true;  // PAPPL's loop ends by itself
  const int processed = jobs_being_processed(), left = jobs_left_for_restart();
  if (processed > left && now - seen < kEndAtLatest) return true;
  papplLog(system, PAPPL_LOGLEVEL_INFO,
           "Stopping with %d active jobs kept in the state (%d being processed, %d left for the next start).",
           active, processed, left);
  // PAPPL holds its system's read lock around timers; the snapshot takes it
  // again for reading and the printers' read locks, as its own save does.
  save_state_now(system);
  _exit(0);
}

// Makes a job left processing pending again (called under the printer's
// read lock, as PAPPL's job code takes the job's lock under it).
void make_pending_if_processing(pappl_job_t* job, void*) {
  if (papplJobGetState(job) != IPP_JSTATE_PROCESSING) return;
  _papplJobSetState(job, IPP_JSTATE_PENDING);
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Left processing by the last stop: printed again from the start.");
}

// A printer's loaded jobs left processing, made pending.
void resume_printer_jobs(pappl_printer_t* printer, void*) {
  papplPrinterIterateActiveJobs(printer, make_pending_if_processing, nullptr, 1, 0);
}

// Collects the printers with active jobs.
void collect_busy_printer(pappl_printer_t* printer, void* data) {
  if (papplPrinterGetNumberOfActiveJobs(printer) > 0)
    static_cast<std::vector<pappl_printer_t*>*>(data)->push_back(printer);
}

// The timer, once the main loop runs: each printer with jobs starts its next one.
bool start_loaded_jobs(pappl_system_t* system, void*) {
  std::vector<pappl_printer_t*> busy;
  papplSystemIteratePrinters(system, collect_busy_printer, &busy);
  for (pappl_printer_t* printer : busy) _papplPrinterCheckJobs(printer);
  return false;  // once
}

}  // namespace

void end_stops_without_waiting(pappl_system_t* system) {
  papplSystemAddTimerCallback(system, 0, 1, end_stop_when_due, nullptr);
}

void resume_loaded_jobs(pappl_system_t* system) {
  papplSystemIteratePrinters(system, resume_printer_jobs, nullptr);
  int active = 0;
  papplSystemIteratePrinters(system, count_active_jobs, &active);
  // (PAPPL 1.3.1 never frees a timer that ran once: added only when needed.)
  if (active > 0) papplSystemAddTimerCallback(system, 0, 0, start_loaded_jobs, nullptr);
}

}  // namespace app
