#include "app/jobs/conversion_slot.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/jobs/stop_signal.h"

namespace app {

namespace {

std::mutex g_lock;
std::condition_variable g_freed;
unsigned g_taken = 0;  // under g_lock
// How often a waiting job looks for its cancel and the server stopping.
constexpr std::chrono::milliseconds kStopCheck(100);

// Four per core (hardware_concurrency is 0 when unknown); set before the
// server runs.
unsigned g_slots = std::max(2u, std::thread::hardware_concurrency()) * 4;

unsigned slot_count() { return g_slots; }

}  // namespace

bool set_conversion_slots(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 1000) return false;
  g_slots = unsigned(value);
  return true;
}

ConversionSlot::ConversionSlot(pappl_job_t* job) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(g_lock);
      if (g_taken < slot_count() || g_freed.wait_for(lock, kStopCheck, [] { return g_taken < slot_count(); })) {
        ++g_taken;
        held_ = true;
        return;
      }
    }
    if (papplJobIsCanceled(job) || job_must_stop(job)) return;  // (PAPPL asked without our lock)
  }
}

ConversionSlot::~ConversionSlot() {
  if (!held_) return;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    --g_taken;
  }
  g_freed.notify_one();
}

}  // namespace app
