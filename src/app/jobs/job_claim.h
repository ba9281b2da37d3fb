// One job at a time per printer.
//
// PAPPL 1.3.1 marks a printer busy only once a job's thread has started, so
// two jobs of one printer submitted at the same moment can both be started
// (and a streamed raster job starts whether or not a spooled job's thread is
// about to); their labels would then mix on the printer's connection. Each
// job's output holds a claim on its printer, known by the printer's id (PAPPL
// reuses a freed printer's memory, never an id while the server runs):
// another job of the same printer waits for the first to end. (A second
// thread for the same job is ended before this: jobs/job_thread.h.)
#pragma once

#include <pappl/pappl.h>

namespace app {

class JobClaim {
 public:
  // Waits while another job of the printer holds its claim, until the job
  // is canceled or the server stops (then stopped() is true).
  explicit JobClaim(pappl_job_t* job);
  ~JobClaim();
  JobClaim(const JobClaim&) = delete;
  JobClaim& operator=(const JobClaim&) = delete;

  // True when this thread holds the claim: the printer is this job's.
  bool held() const { return held_; }
  // True when the wait ended by a cancel or the server stopping.
  bool stopped() const { return stopped_; }

 private:
  int printerId_;
  bool held_ = false;
  bool stopped_ = false;
};

}  // namespace app
