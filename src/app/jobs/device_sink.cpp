// The page writers' output in the application: the printer's device.
#include "app/jobs/device_sink.h"

#include <cerrno>

#include "app/web/last_label.h"

namespace app {

DeviceSink::DeviceSink(pappl_device_t* device, int printerId) : device_(device), printerId_(printerId) {}

// Sends the bytes to the device (PAPPL buffers them) and keeps their copy.
bool DeviceSink::put(const void* data, size_t length) {
  if (length == 0) return true;
  if (label_.size() + length <= kMaxKeptLabel) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    label_.insert(label_.end(), bytes, bytes + length);
  }
  errno = 0;
  if (papplDeviceWrite(device_, data, length) < 0) {
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

// End of a label: pushes it to the printer and makes it the last label.
bool DeviceSink::push() {
  papplDeviceFlush(device_);
  keep_last_label(printerId_, std::move(label_));
  label_.clear();
  return true;
}

}  // namespace app
