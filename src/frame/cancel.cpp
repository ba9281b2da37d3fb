// Cancelled jobs: SIGTERM is noted, and acted on between labels.
#include "frame/cancel.h"

namespace {

volatile sig_atomic_t g_cancelRequested = 0;

// Notes the request; the page loop stops before the next label.
extern "C" void note_cancel(int) { g_cancelRequested = 1; }

// The set holding SIGTERM alone.
sigset_t term_only() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

// Restarting interrupted calls keeps reads and the messages on standard
// error whole when SIGTERM arrives between labels.
void watch_for_cancel() {
  struct sigaction action {};
  action.sa_handler = note_cancel;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}

// True once SIGTERM has been delivered.
bool cancel_requested() { return g_cancelRequested != 0; }

// Blocks SIGTERM, keeping the mask it found.
CancelHold::CancelHold() {
  const sigset_t term = term_only();
  sigprocmask(SIG_BLOCK, &term, &previous_);
}

// Restores the mask; a pending SIGTERM is delivered here.
CancelHold::~CancelHold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
