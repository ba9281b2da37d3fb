// The server's stop without PAPPL's wait, and the jobs a stop left behind.
//
// PAPPL 1.3.1's main loop, once SIGTERM or Shutdown-System came, ends only
// when no printer has an active job, or after 60 s (papplSystemRun). Active
// jobs include those that no thread will ever run while the server stops: a
// paused printer's pending jobs, held jobs, and the jobs queued behind one.
// So with a paused printer or a held job every stop took 61 s, and again
// after each restart. And a job still processing when the loop gave up was
// saved as processing: after a restart PAPPL neither runs it nor, behind it,
// the pending jobs it loaded (it looks for a printer's next job only when
// something happens to the printer, such as a new job).
//
// Here, a timer (each second) sees the stop: once no job is being processed
// (the jobs under way notice the stop within a second, a job whose printer
// cannot be reached at PAPPL's next try to open it, within 5 s; a job left
// on a printer that takes no data does not count: jobs/device_watch.h), or
// 8 s after it saw the stop in any case, it writes the state (every job as it
// is: pending, held, processing) and ends the process. At start-up, a job the
// state holds as processing is made pending again, and once the main loop
// runs each printer with jobs looks for its next one: the stopped job prints
// once, from the start, before the jobs that were behind it.
#pragma once

#include <pappl/pappl.h>

namespace app {

// Adds the timer that ends the server's stop without PAPPL's wait.
void end_stops_without_waiting(pappl_system_t* system);

// Makes the loaded jobs left processing pending, and has every printer with
// jobs start its next one once the main loop runs (after the state is loaded).
void resume_loaded_jobs(pappl_system_t* system);

}  // namespace app
