// A job's device when its printer cannot be reached and the server stops.
//
// PAPPL 1.3.1 opens a job's device in its start_job(), before any callback
// of ours, holding the printer's write lock. While the open fails (a socket
// printer that is off refuses the connection) it sleeps 5 s, its lock
// released, and tries again for as long as papplSystemIsRunning(), which
// stays true until its main loop ends; after SIGTERM that loop waits up to
// 60 s for the jobs under way. Such a job held the server for 60 s after
// SIGTERM and was then dropped. The loop runs on the job's thread for a
// spooled document and on the client's thread for streamed raster.
//
// The application defines papplDeviceOpen (PAPPL calls it through its
// procedure linkage table, as for the functions in server/access.cpp). When
// PAPPL's open fails for a job's start while the server stops, it returns
// (SIGTERM, or a Shutdown-System request such as the "shutdown" command)
// a device of a scheme of the application's own that sends nothing, so
// PAPPL's loop ends at its next try (after its 5 s sleep). The job's start
// (job_start.cpp) looks for the stop before it uses the device and keeps the
// job for the next start (job_requeue.h). Every other open is PAPPL's.
#pragma once

#include <pappl/pappl.h>

namespace app {

// Marks the calling thread, while it lives, as running PAPPL's processing of
// a job of the system's: a device that PAPPL opens on this thread is the job's.
class JobDeviceScope {
 public:
  explicit JobDeviceScope(pappl_system_t* system);
  ~JobDeviceScope();
  JobDeviceScope(const JobDeviceScope&) = delete;
  JobDeviceScope& operator=(const JobDeviceScope&) = delete;
};

// True when PAPPL opens devices through the definition here.
bool device_open_installed();

}  // namespace app
