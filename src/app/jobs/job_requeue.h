// Jobs the server's stop interrupted before they sent anything print once
// after the restart.
//
// PAPPL 1.3.1 cannot put a job back to pending: a job callback that returns
// ends its job (aborted or completed, and the document is deleted), and a job
// still processing when the server exits is saved as processing and never
// started again. So a job that notices the stop before it sends anything
// keeps its document (a hard link in the spool directory) and its settings
// (a small text file beside it) and then ends aborted-by-system; at the next
// start each kept job is submitted again as a new job of the same printer.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

// Keeps the job's document and settings for the next start (a streamed
// raster is received into the spool first: raster_spool.h); false when
// there is no document or it cannot be kept.
bool keep_job_for_restart(pappl_job_t* job);

// Once the server runs, submits the jobs kept in spoolDirectory again.
void resubmit_kept_jobs(pappl_system_t* system, const std::string& spoolDirectory);

// A job submitted again carries its first submission's settings here
// (PAPPL 1.3.1's papplJobCreateWithFile drops a job's options): puts them
// into the print options PAPPL made from the printer's defaults. Nothing
// for any other job.
void apply_kept_options(pappl_job_t* job, pappl_pr_options_t& options);

// One kept setting of a job submitted again ("quillon-print-mode" ...),
// or empty.
std::string kept_job_option(pappl_job_t* job, const char* name);

}  // namespace app
