// Whether a job must stop because the server is stopping.
//
// PAPPL 1.3.1 notes SIGTERM and SIGINT in a variable of its own main loop:
// papplSystemIsShutdown() stays false until the loop has ended, and the loop
// waits up to 60 s for the jobs under way. The jobs therefore watch the
// signal themselves: once PAPPL's main loop runs (a timer), and in any case
// when the first job starts, a handler is added that notes the signal and
// then calls PAPPL's.
#pragma once

#include <pappl/pappl.h>

namespace app {

// Adds the signal handler once (after PAPPL has put its own).
void watch_stop_signals();

// Adds the handler from PAPPL's first timer run (after PAPPL put its own).
void watch_stop_signals_when_running(pappl_system_t* system);

// True once SIGTERM or SIGINT arrived: a lock-free flag, for code that runs
// under PAPPL's printer or system locks.
bool stop_signal_received();

// True once the server was told to stop (signal or Shutdown-System).
bool server_must_stop(pappl_system_t* system);
bool job_must_stop(pappl_job_t* job);

}  // namespace app
