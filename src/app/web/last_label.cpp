// The last label each printer was sent, kept for the web picture.
#include "app/web/last_label.h"

#include <map>
#include <mutex>

namespace app {

namespace {

// Jobs of different printers run at the same time: one lock for the table.
// Each kept label has a number that changes with every new label, so that
// its picture is drawn once.
struct Kept {
  std::vector<uint8_t> bytes;
  uint64_t generation = 0;
};
std::mutex g_lock;
std::map<int, Kept> g_labels;
uint64_t g_nextGeneration = 1;

}  // namespace

void keep_last_label(int printerId, std::vector<uint8_t> bytes) {
  if (bytes.size() > kMaxKeptLabel) return;
  std::lock_guard<std::mutex> hold(g_lock);
  g_labels[printerId] = Kept{std::move(bytes), g_nextGeneration++};
}

std::vector<uint8_t> last_label(int printerId) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto found = g_labels.find(printerId);
  return found == g_labels.end() ? std::vector<uint8_t>() : found->second.bytes;
}

uint64_t last_label_generation(int printerId) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto found = g_labels.find(printerId);
  return found == g_labels.end() ? 0 : found->second.generation;
}

void forget_last_label(int printerId) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_labels.erase(printerId);
}

}  // namespace app
