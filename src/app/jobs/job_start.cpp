// How every job begins, whatever its format.
#include "app/jobs/job_start.h"

#include "app/drivers/driver.h"
#include "app/jobs/job_requeue.h"
#include "app/jobs/stop_signal.h"

namespace app {

namespace {

// The outcome of a job that ends before sending anything: canceled, or
// stopped by the server stopping (with a reason the user can read).
JobStartResult interrupted(pappl_job_t* job) {
  if (papplJobIsCanceled(job)) return JobStartResult::kCanceled;
  papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_PRINTER_STOPPED);
  if (keep_job_for_restart(job))
    papplJobSetMessage(job, "The server stopped before the job was printed: it is submitted again at the next start.");
  else
    papplJobSetMessage(job, "The server stopped before the job was printed; nothing was sent.");
  return JobStartResult::kServerStopping;
}

}  // namespace

JobStart start_job_output(pappl_job_t* job, pappl_device_t* device, JobWork work) {
  watch_stop_signals();
  JobStart start;
  start.language = find_language(papplPrinterGetDriverName(papplJobGetPrinter(job)));
  if (start.language == nullptr) {
    papplJobSetMessage(job, "The printer's driver is not one of this application's.");
    return start;
  }
  start.claim = std::make_unique<JobClaim>(job);
  if (start.claim->stopped()) {
    start.result = interrupted(job);
    return start;
  }
  // The server stopping: the device may be a stand-in that sends nothing
  // (device_open.h), so it is not touched.
  if (papplJobIsCanceled(job) || job_must_stop(job)) {
    start.result = interrupted(job);
    return start;
  }
  // Waits while the printer reports a fault (paper out, head open, ...).
  const bool ready = wait_until_printer_ready(job, device);
  if (!ready || papplJobIsCanceled(job) || job_must_stop(job)) {
    start.result = interrupted(job);
    return start;
  }
  if (work == JobWork::kConverts) {
    start.slot = std::make_unique<ConversionSlot>(job);
    if (!start.slot->held()) {
      start.result = interrupted(job);
      return start;
    }
  }
  start.result = JobStartResult::kPrint;
  return start;
}

JobStartResult interrupted_before_output(pappl_job_t* job) { return interrupted(job); }

bool job_start_return(pappl_job_t* job, const JobStart& start) {
  switch (start.result) {
    case JobStartResult::kCanceled: return papplJobIsCanceled(job);
    default: return false;
  }
}

}  // namespace app
