// One job at a time per printer, each job once.
//
// PAPPL 1.3.1 marks a printer busy only once a job's thread has started, so
// two jobs submitted at the same moment can both start a thread for the same
// pending job (or for two jobs of one printer); their labels would then mix
// on the printer's connection. Each job's output holds a claim: a second
// thread of the same job finds it printed and sends nothing; another job of
// the same printer waits for the first to end.
//
// A job is known by its printer's id and its own id. Neither the printer's
// address (PAPPL reuses a freed printer's memory) nor the job id alone
// (a new printer numbers its jobs from 1 again) is enough; PAPPL never gives
// a printer id twice while the server runs.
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

  // True when this thread holds the claim: the job is this thread's to print.
  bool first() const { return first_; }
  // True when the wait ended by a cancel or the server stopping.
  bool stopped() const { return stopped_; }

 private:
  int printerId_;
  bool first_ = false;
  bool stopped_ = false;
};

}  // namespace app
