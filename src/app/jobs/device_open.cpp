// A job's device when its printer cannot be reached and the server stops.
#include "app/jobs/device_open.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

#include "app/jobs/device_watch.h"
#include "app/jobs/stop_signal.h"

extern "C" pappl_device_t* papplDeviceOpen(const char* device_uri, const char* name, pappl_deverror_cb_t err_cb,
                                           void* err_data);

namespace app {

namespace {

// The scheme of the stand-in device; only papplDeviceOpen below opens it.
constexpr const char* kStandInScheme = "x-quillon-server-stopping";
constexpr const char* kStandInUri = "x-quillon-server-stopping://stopped";

// Jobs whose processing this thread runs (JobDeviceScope), and whether it
// is opening a stand-in now.
thread_local int t_jobScopes = 0;
thread_local pappl_system_t* t_system = nullptr;
thread_local bool t_openingStandIn = false;

// Opens a stand-in only for papplDeviceOpen below: a printer given this
// scheme as its device URI is never opened.
bool open_stand_in(pappl_device_t*, const char*, const char*) { return t_openingStandIn; }

// Closes a stand-in: it holds nothing.
void close_stand_in(pappl_device_t*) {}

// Refuses every write: nothing reaches a printer. (PAPPL buffers small
// writes and calls this when it flushes.)
ssize_t write_stand_in(pappl_device_t*, const void*, size_t) {
  errno = EIO;
  return -1;
}

}  // namespace

// Marks the thread as running a job's processing.
JobDeviceScope::JobDeviceScope(pappl_system_t* system) {
  ++t_jobScopes;
  t_system = system;
}

// Ends the mark.
JobDeviceScope::~JobDeviceScope() { --t_jobScopes; }

// Checks that PAPPL's calls reach the definition below.
bool device_open_installed() {
  if (dlsym(RTLD_DEFAULT, "papplDeviceOpen") == reinterpret_cast<void*>(&papplDeviceOpen)) return true;
  std::fprintf(stderr, "quillon-printer-app: PAPPL's device opening is not this application's; refusing to start.\n");
  return false;
}

}  // namespace app

// PAPPL's device opening; a job's start that fails while the server stops
// gets a stand-in. PAPPL's start_job holds the printer's write lock here:
// nothing below takes a printer lock, waits or sleeps; the system's read
// lock, taken to ask whether the system shuts down, is taken by start_job
// itself at the same place (papplSystemIsRunning in its loop). Adding the
// scheme takes only PAPPL's lock of its scheme table (PAPPL ignores a scheme
// added again). PAPPL fills that table with its own schemes only while it is
// empty: its open above has done so for any URI it could parse.
extern "C" pappl_device_t* papplDeviceOpen(const char* device_uri, const char* name, pappl_deverror_cb_t err_cb,
                                           void* err_data) {
  using Open = pappl_device_t* (*)(const char*, const char*, pappl_deverror_cb_t, void*);
  static const Open pappl_open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "papplDeviceOpen"));
  if (pappl_open == nullptr) return nullptr;
  pappl_device_t* device = pappl_open(device_uri, name, err_cb, err_data);
  app::note_device_opened(device, device_uri);  // (a socket printer's writes are watched)
  if (device != nullptr || app::t_jobScopes == 0) return device;
  if (!app::stop_signal_received() && !(app::t_system != nullptr && papplSystemIsShutdown(app::t_system)))
    return device;
  papplDeviceAddScheme(app::kStandInScheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, nullptr, app::open_stand_in,
                       app::close_stand_in, nullptr, app::write_stand_in, nullptr, nullptr);
  app::t_openingStandIn = true;
  device = pappl_open(app::kStandInUri, name, err_cb, err_data);
  app::t_openingStandIn = false;
  return device;
}
