// Whether a job must stop because the server is stopping.
#include "app/jobs/stop_signal.h"

#include <signal.h>

#include <atomic>
#include <mutex>

namespace app {

namespace {

std::atomic<bool> g_stopSignal{false};
struct sigaction g_pappl_term {}, g_pappl_int {};

// Passes the signal on to the handler that was there before (PAPPL's).
void pass_on(const struct sigaction& before, int signal) {
  if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN &&
      before.sa_handler != nullptr)
    before.sa_handler(signal);
}

// Notes the signal (async-signal-safe: a lock-free atomic), then PAPPL's handler.
void on_stop_signal(int signal) {
  g_stopSignal.store(true);
  pass_on(signal == SIGTERM ? g_pappl_term : g_pappl_int, signal);
}

}  // namespace

void watch_stop_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction ours {};
    ours.sa_handler = on_stop_signal;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGTERM, &ours, &g_pappl_term);
    sigaction(SIGINT, &ours, &g_pappl_int);
  });
}

void watch_stop_signals_when_running(pappl_system_t* system) {
  papplSystemAddTimerCallback(
      system, 0, 0,
      [](pappl_system_t*, void*) {
        watch_stop_signals();
        return false;  // once
      },
      nullptr);
}

bool stop_signal_received() { return g_stopSignal.load(); }

bool server_must_stop(pappl_system_t* system) { return g_stopSignal.load() || papplSystemIsShutdown(system); }

bool job_must_stop(pappl_job_t* job) { return server_must_stop(papplPrinterGetSystem(papplJobGetPrinter(job))); }

}  // namespace app
