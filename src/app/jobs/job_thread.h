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
//   be given a thread that has no document to read.
//
// The application defines PAPPL's job thread function, _papplJobProcess
// (PAPPL starts its threads with the address the dynamic linker gives it, as
// for the functions in server/access.cpp). A thread waits while another job
// thread of the printer runs, then runs PAPPL's processing for the printer's
// oldest pending job that has a document and no thread yet, or ends when
// there is none.
#pragma once

#include <pappl/pappl.h>

namespace app {

// True when PAPPL starts its job threads through the definition here.
bool job_threads_installed();

}  // namespace app
