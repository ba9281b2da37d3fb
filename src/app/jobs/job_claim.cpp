// One job at a time per printer, each job once.
#include "app/jobs/job_claim.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

namespace app {

namespace {

std::mutex g_lock;
std::condition_variable g_released;
std::set<pappl_printer_t*> g_busy;                  // printers whose job holds a claim
std::deque<std::pair<pappl_printer_t*, int>> g_seen;  // jobs claimed before, newest last
constexpr size_t kSeenKept = 4096;

bool seen(pappl_printer_t* printer, int jobId) {
  for (const auto& job : g_seen)
    if (job.first == printer && job.second == jobId) return true;
  return false;
}

}  // namespace

JobClaim::JobClaim(pappl_job_t* job) : printer_(papplJobGetPrinter(job)) {
  const int jobId = papplJobGetID(job);
  std::unique_lock<std::mutex> lock(g_lock);
  g_released.wait(lock, [this] { return g_busy.count(printer_) == 0; });
  if (seen(printer_, jobId)) return;
  first_ = true;
  g_busy.insert(printer_);
  g_seen.emplace_back(printer_, jobId);
  if (g_seen.size() > kSeenKept) g_seen.pop_front();
}

JobClaim::~JobClaim() {
  if (!first_) return;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_busy.erase(printer_);
  }
  g_released.notify_all();
}

}  // namespace app
