// Cancelled jobs: the scheduler cancels a job by sending SIGTERM to its
// filters, while the backend goes on sending what the filter already wrote.
// A label cut in half would make the printer read the next job's commands
// as picture data, so SIGTERM is only noted, and acted on between labels.
#pragma once

#include <signal.h>

// Installs the SIGTERM handler, which notes the request and nothing more.
void watch_for_cancel();

// True once SIGTERM has arrived (and was let through).
bool cancel_requested();

// Holds SIGTERM off while it lives, so that a label being written is
// written whole; a SIGTERM that came meanwhile is noted when it ends.
class CancelHold {
 public:
  CancelHold();
  ~CancelHold();
  CancelHold(const CancelHold&) = delete;
  CancelHold& operator=(const CancelHold&) = delete;

 private:
  sigset_t previous_;
};
