// The page writers' output in the application: the printer's device.
#include "app/jobs/device_sink.h"

#include <cerrno>

#include "app/web/last_label.h"

namespace app {

DeviceSink::DeviceSink(pappl_device_t* device, int printerId) : device_(device), printerId_(printerId) {}

namespace {

constexpr size_t kPiece = 64 * 1024;

}  // namespace

// Queues the bytes for the device and keeps their copy.
bool DeviceSink::put(const void* data, size_t length) {
  if (length == 0) return true;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (label_.size() + length <= kMaxKeptLabel) label_.insert(label_.end(), bytes, bytes + length);
  pending_.insert(pending_.end(), bytes, bytes + length);
  return pending_.size() < kPiece || send_pending();
}

// Hands the queued bytes to the device in one write.
bool DeviceSink::send_pending() {
  if (pending_.empty()) return true;
  errno = 0;
  const bool sent = papplDeviceWrite(device_, pending_.data(), pending_.size()) >= 0;
  pending_.clear();
  if (!sent && errno == 0) errno = EIO;
  return sent;
}

// End of a label: pushes it to the printer and makes it the last label.
bool DeviceSink::push() {
  const bool sent = send_pending();
  papplDeviceFlush(device_);
  keep_last_label(printerId_, std::move(label_));
  label_.clear();
  return sent;
}

}  // namespace app
