// The page writers' output in the application: the printer's device.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <vector>

#include "frame/output_sink.h"

namespace app {

// Writes through PAPPL's device and keeps a copy of each label's bytes; at
// the end of each label (flush) the copy becomes the printer's last label.
// A label's commands go out in pieces of up to 64 KiB: PAPPL's device
// buffer is 8 KiB, and it writes a larger piece at once but sends what it
// holds first, so a label of a few commands and one graphic would otherwise
// take a write per command.
class DeviceSink final : public OutputSink {
 public:
  DeviceSink(pappl_device_t* device, int printerId);

 protected:
  bool put(const void* data, size_t length) override;
  bool push() override;

 private:
  pappl_device_t* device_;
  int printerId_;
  bool send_pending();
  // The label being written: all its bytes while it is small enough to be
  // kept as the last label, else only those not yet handed to the device.
  std::vector<uint8_t> label_;
  size_t sent_ = 0;      // bytes of label_ already handed to the device
  bool keeping_ = true;  // label_ holds the whole label so far
};

}  // namespace app
