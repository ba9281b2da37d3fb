// Which job a PAPPL job thread runs: each job once, one at a time per
// printer, oldest first.
//
// PAPPL 1.3.1 falls short three ways here:
// - it can start two threads for one job: _papplPrinterCheckJobs looks
//   whether the printer is processing before it takes the printer's lock,
//   and a job stays pending until its thread has begun, so two clients whose
//   uploads end together both start a thread for the same pending job. Both
//   threads finish the job: it is listed twice among the completed jobs and
//   later freed twice (the server crashes);
// - it starts the newest pending job first (its active jobs are kept newest
//   first), so a batch of labels queued behind a job prints in reverse;
// - a raster job that its client's thread streams is pending too, and may
//   be given a thread that has no document to read;
// - a raster job streamed by its client's thread starts (start_job) a moment
//   after PAPPL saw the printer idle; a job thread starting another job of
//   the printer in that moment shares the printer's device with it: both
//   write into the device's buffer at once, and the first to end closes the
//   device under the other (labels cut short, the heap corrupted).
//
// The application defines PAPPL's job thread function, _papplJobProcess
// (PAPPL starts its threads with the address the dynamic linker gives it, as
// for the functions in server/access.cpp). A thread waits while another job
// thread of the printer runs, then runs PAPPL's processing for the printer's
// oldest pending job that has a document and no thread yet, or ends when
// there is none. A streamed raster job takes the same turn (PrinterTurn) on
// its client's thread, or is spooled when a job of the printer is processed.
#pragma once

#include <pappl/pappl.h>

namespace app {

// A printer's turn to process one of its jobs: one job of a printer at a
// time, on a job thread or streamed by the thread receiving it.
class PrinterTurn {
 public:
  // Waits until no other job of the printer is processed, or the server
  // stops (then the job goes on and its filter ends it at once).
  PrinterTurn(pappl_system_t* system, int printerId);
  // Takes the turn only when it is free now; held() tells.
  explicit PrinterTurn(int printerId);
  ~PrinterTurn();
  PrinterTurn(const PrinterTurn&) = delete;
  PrinterTurn& operator=(const PrinterTurn&) = delete;
  bool held() const { return held_; }

 private:
  int printerId_;
  bool held_ = false;
};

// A printer about to be deleted: no job of it starts any more (PAPPL's
// _papplPrinterCheckJobs, which this application also defines, does nothing
// for it, and a job thread already started for it ends at once).
void set_printer_deleting(int printerId, bool deleting);

// True when no job thread of the printer runs and no job of it is processed.
bool printer_jobs_idle(int printerId);

// How many jobs are being processed now, over all printers.
int jobs_being_processed();

// True when PAPPL starts its job threads through the definition here.
bool job_threads_installed();

}  // namespace app
