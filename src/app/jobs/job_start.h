// How every job begins, whatever its format: the printer's language, the
// job's claim on the printer, the printer ready to print, no cancel and no
// server stopping meanwhile.
#pragma once

#include <pappl/pappl.h>

#include <memory>

#include "app/drivers/label_language.h"
#include "app/jobs/job_claim.h"

namespace app {

// What the job does next.
enum class JobStartResult {
  kPrint,           // the job is this thread's to print: go on
  kCanceled,        // canceled before anything was sent
  kServerStopping,  // the server stops before anything was sent (reason and message set)
  kFailed,          // no language of ours or the printer cannot be used (message set)
};

// A started job: the outcome, and the claim it holds until it is done.
struct JobStart {
  JobStartResult result = JobStartResult::kFailed;
  const LabelLanguage* language = nullptr;
  std::unique_ptr<JobClaim> claim;
};

// Runs the start sequence; the claim, once taken, is kept in the result.
JobStart start_job_output(pappl_job_t* job, pappl_device_t* device);

// What a job callback returns when the start says not to print.
bool job_start_return(pappl_job_t* job, const JobStart& start);

}  // namespace app
