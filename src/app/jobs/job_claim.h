// One job at a time per printer, each job once.
//
// PAPPL 1.3.1 marks a printer busy only once a job's thread has started, so
// two jobs submitted at the same moment can both start a thread for the same
// pending job (or for two jobs of one printer); their labels would then mix
// on the printer's connection. Each job's output holds a claim: a second
// thread of the same job finds it printed and sends nothing; another job of
// the same printer waits for the first to end.
#pragma once

#include <pappl/pappl.h>

namespace app {

class JobClaim {
 public:
  // Waits while another job of the printer holds its claim.
  explicit JobClaim(pappl_job_t* job);
  ~JobClaim();
  JobClaim(const JobClaim&) = delete;
  JobClaim& operator=(const JobClaim&) = delete;

  // False when another thread has already printed (or is printing) this job.
  bool first() const { return first_; }

 private:
  pappl_printer_t* printer_;
  bool first_ = false;
};

}  // namespace app
