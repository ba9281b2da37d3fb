// How every job begins, whatever its format: the printer's language, the
// job's claim on the printer, the printer ready to print, a conversion slot
// for a document that is converted, no cancel and no server stopping
// meanwhile.
#pragma once

#include <pappl/pappl.h>

#include <memory>

#include "app/drivers/label_language.h"
#include "app/jobs/conversion_slot.h"
#include "app/jobs/job_claim.h"

namespace app {

// What the job does next.
enum class JobStartResult {
  kPrint,           // the job is this thread's to print: go on
  kCanceled,        // canceled before anything was sent
  kServerStopping,  // the server stops before anything was sent (reason and message set)
  kFailed,          // no language of ours or the printer cannot be used (message set)
};

// What the job does with its document.
enum class JobWork {
  kSends,     // sends it as it comes (raster lines, raw printer language)
  kConverts,  // converts it first (PNG, JPEG, PDF): takes a conversion slot
};

// A started job: the outcome, and the claim and slot it holds until it is done.
struct JobStart {
  JobStartResult result = JobStartResult::kFailed;
  const LabelLanguage* language = nullptr;
  std::unique_ptr<JobClaim> claim;
  std::unique_ptr<ConversionSlot> slot;  // released before the claim
};

// Runs the start sequence; the claim and slot, once taken, are kept in the result.
JobStart start_job_output(pappl_job_t* job, pappl_device_t* device, JobWork work);

// Ends a job stopped later on, before it sent anything, as the start does:
// canceled, or the server stopping (reason and message set, the job kept
// for the next start).
JobStartResult interrupted_before_output(pappl_job_t* job);

// What a job callback returns when the start says not to print.
bool job_start_return(pappl_job_t* job, const JobStart& start);

}  // namespace app
