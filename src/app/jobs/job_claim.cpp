// One job at a time per printer.
#include "app/jobs/job_claim.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "app/jobs/stop_signal.h"

namespace app {

namespace {

std::mutex g_lock;
std::condition_variable g_released;
std::set<int> g_busy;  // printer ids whose job holds a claim
// How often a waiting job looks for its cancel and for the server stopping.
constexpr std::chrono::milliseconds kStopCheck(100);

}  // namespace

JobClaim::JobClaim(pappl_job_t* job) : printerId_(papplPrinterGetID(papplJobGetPrinter(job))) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(g_lock);
      if (g_busy.count(printerId_) == 0) {
        held_ = true;
        g_busy.insert(printerId_);
        return;
      }
      g_released.wait_for(lock, kStopCheck);
    }
    // (PAPPL is asked with our lock released.)
    if (papplJobIsCanceled(job) || job_must_stop(job)) {
      stopped_ = true;
      return;
    }
  }
}

JobClaim::~JobClaim() {
  if (!held_) return;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_busy.erase(printerId_);
  }
  g_released.notify_all();
}

}  // namespace app
