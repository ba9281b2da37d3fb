// The page writers' output in the application: the printer's device.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <vector>

#include "frame/output_sink.h"

namespace app {

// Writes through PAPPL's device and keeps a copy of each label's bytes; at
// the end of each label (flush) the copy becomes the printer's last label.
class DeviceSink final : public OutputSink {
 public:
  DeviceSink(pappl_device_t* device, int printerId);

 protected:
  bool put(const void* data, size_t length) override;
  bool push() override;

 private:
  pappl_device_t* device_;
  int printerId_;
  std::vector<uint8_t> label_;  // bytes of the label being written
};

}  // namespace app
