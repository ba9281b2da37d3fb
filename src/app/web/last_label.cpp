// The last label each printer was sent, kept for the web picture.
#include "app/web/last_label.h"

#include <map>
#include <mutex>

namespace app {

namespace {

// Jobs of different printers run at the same time: one lock for the table.
std::mutex g_lock;
std::map<int, std::vector<uint8_t>> g_labels;

}  // namespace

void keep_last_label(int printerId, std::vector<uint8_t> bytes) {
  if (bytes.size() > kMaxKeptLabel) return;
  std::lock_guard<std::mutex> hold(g_lock);
  g_labels[printerId] = std::move(bytes);
}

std::vector<uint8_t> last_label(int printerId) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto found = g_labels.find(printerId);
  return found == g_labels.end() ? std::vector<uint8_t>() : found->second;
}

void forget_last_label(int printerId) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_labels.erase(printerId);
}

}  // namespace app
