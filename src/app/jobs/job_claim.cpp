// One job at a time per printer, each job once.
#include "app/jobs/job_claim.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

#include "app/jobs/stop_signal.h"

namespace app {

namespace {

std::mutex g_lock;
std::condition_variable g_released;
std::set<int> g_busy;                   // printer ids whose job holds a claim
std::deque<std::pair<int, int>> g_seen;  // (printer id, job id) claimed before, newest last
constexpr size_t kSeenKept = 4096;
// How often a waiting job looks for its cancel and for the server stopping.
constexpr std::chrono::milliseconds kStopCheck(100);

bool seen(int printerId, int jobId) {
  for (const auto& job : g_seen)
    if (job.first == printerId && job.second == jobId) return true;
  return false;
}

}  // namespace

JobClaim::JobClaim(pappl_job_t* job) : printerId_(papplPrinterGetID(papplJobGetPrinter(job))) {
  const int jobId = papplJobGetID(job);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(g_lock);
      if (g_busy.count(printerId_) == 0) {
        if (seen(printerId_, jobId)) return;
        first_ = true;
        g_busy.insert(printerId_);
        g_seen.emplace_back(printerId_, jobId);
        if (g_seen.size() > kSeenKept) g_seen.pop_front();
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
  if (!first_) return;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_busy.erase(printerId_);
  }
  g_released.notify_all();
}

}  // namespace app
