// Writes to a socket printer that notice a cancel, the printer's deletion,
// the server stopping, and a printer that stopped taking data.
//
// PAPPL 1.3.1's socket device writes with a blocking write() and no time-out
// (device-network.c, pappl_socket_write, retrying on EAGAIN): a printer that
// stops reading holds the job's thread in that write for good. The job could
// not be canceled (it stayed processing-to-stop-point), its printer not
// deleted, and the server waited 60 s at every stop. The application defines
// PAPPL's papplDeviceWrite and papplDeviceClose (bound through PAPPL's
// procedure linkage table, as in server/access.cpp; checked at start-up).
// For a socket device (recorded when papplDeviceOpen opens a socket:// URI)
// every write goes out here, never through PAPPL's 8 KiB buffer: sent
// without blocking, waiting for the socket to be writable 100 ms at a time.
// When the printer has taken nothing for a second:
// - a canceled job (a deleted printer's too: deletion cancels its jobs) ends
//   at once, the unsent bytes dropped (the connection is reset, so that the
//   printer never gets half a label later);
// - while the server stops, the job is left as it is (processing, the
//   connection reset at exit): the server's stop does not wait for it and
//   the next start prints it again from the start, before the jobs behind it
//   (server/server_stop.h);
// - after the stall time-out (-o device-stall-seconds=N, default 300) the
//   job ends aborted with a message naming it.
// The next write to a reset connection connects again (the same descriptor
// number, so PAPPL's device stays valid). Other devices are PAPPL's own.
#pragma once

#include <pappl/pappl.h>

namespace app {

// The stall time-out from the server's "device-stall-seconds" option (1 to
// 86400); false when the text is not such a number.
bool set_device_stall_seconds(const char* text);

// Records a device PAPPL opened for the URI (a socket:// device is watched).
void note_device_opened(pappl_device_t* device, const char* uri);

// Marks the calling thread's device writes, while it lives, as the job's.
class DeviceWriteScope {
 public:
  explicit DeviceWriteScope(pappl_job_t* job);
  ~DeviceWriteScope();
  DeviceWriteScope(const DeviceWriteScope&) = delete;
  DeviceWriteScope& operator=(const DeviceWriteScope&) = delete;

 private:
  pappl_job_t* previous_;
};

// True when the calling thread's last failed write already set the job's
// message (a stall): the caller does not replace it.
bool device_failure_explained();

// How many job threads are left waiting on a stalled printer while the
// server stops (they do not hold the stop up).
int jobs_left_for_restart();

// True when PAPPL's device writes and closes reach the definitions here.
bool device_watch_installed();

}  // namespace app
