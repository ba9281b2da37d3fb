// The page writers' output in the application: the printer's device.
#include "app/jobs/device_sink.h"

#include <cerrno>
#include <cstddef>

#include "app/web/last_label.h"

namespace app {

DeviceSink::DeviceSink(pappl_device_t* device, int printerId) : device_(device), printerId_(printerId) {}

namespace {

constexpr size_t kPiece = 64 * 1024;

}  // namespace

// Queues the bytes for the device, in the kept copy of the label while it
// is small enough to keep (a label too large is not kept, not even in part).
bool DeviceSink::put(const void* data, size_t length) {
  if (length == 0) return true;
  if (keeping_ && label_.size() + length > kMaxKeptLabel) {
    keeping_ = false;
    label_.erase(label_.begin(), label_.begin() + std::ptrdiff_t(sent_));
    sent_ = 0;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  label_.insert(label_.end(), bytes, bytes + length);
  return label_.size() - sent_ < kPiece || send_pending();
}

// Hands the queued bytes to the device in one write.
bool DeviceSink::send_pending() {
  if (label_.size() == sent_) return true;
  errno = 0;
  const bool sent = papplDeviceWrite(device_, label_.data() + sent_, label_.size() - sent_) >= 0;
  if (keeping_) {
    sent_ = label_.size();
  } else {
    label_.clear();
    sent_ = 0;
  }
  if (!sent && errno == 0) errno = EIO;
  return sent;
}

// End of a label: pushes it to the printer and makes it the last label.
bool DeviceSink::push() {
  const bool sent = send_pending();
  papplDeviceFlush(device_);
  if (keeping_) keep_last_label(printerId_, std::move(label_));
  label_.clear();
  sent_ = 0;
  keeping_ = true;
  return sent;
}

}  // namespace app
