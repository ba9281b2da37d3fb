// Deleting a printer whose job is being printed (see printer_delete.h).
#include "app/server/printer_delete.h"

#include <dlfcn.h>
#include <pappl/pappl.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/jobs/job_thread.h"
#include "app/jobs/stop_signal.h"

extern "C" void _papplSystemProcessIPP(pappl_client_t* client);

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// How long a deletion waits for the printer's jobs to end.
constexpr auto kJobsEndWithin = std::chrono::seconds(15);
// How often it looks.
constexpr auto kLook = std::chrono::milliseconds(50);
// How long the printer's job threads must have been gone: a thread PAPPL
// started just before the printer was marked has not yet counted itself.
constexpr auto kQuietFor = std::chrono::milliseconds(200);

// Cancels the printer's jobs and waits until none of its job threads runs;
// false (the mark taken back) when they did not end in time.
bool stop_printer_jobs(pappl_system_t* system, pappl_printer_t* printer) {
  const int printerId = papplPrinterGetID(printer);
  set_printer_deleting(printerId, true);
  papplPrinterCancelAllJobs(printer);
  const auto deadline = Clock::now() + kJobsEndWithin;
  auto quietSince = Clock::now();
  bool quiet = false;
  while (Clock::now() < deadline && !server_must_stop(system)) {
    if (!printer_jobs_idle(printerId)) {
      quiet = false;
    } else if (!quiet) {
      quiet = true;
      quietSince = Clock::now();
    } else if (Clock::now() - quietSince >= kQuietFor) {
      return true;
    }
    std::this_thread::sleep_for(kLook);
  }
  set_printer_deleting(printerId, false);
  return false;
}

}  // namespace

bool printer_delete_installed() {
  if (dlsym(RTLD_DEFAULT, "_papplSystemProcessIPP") == reinterpret_cast<void*>(&_papplSystemProcessIPP)) return true;
  std::fprintf(stderr, "quillon-printer-app: PAPPL's system operations are not this application's; refusing to start.\n");
  return false;
}

}  // namespace app

// PAPPL's system operations; Delete-Printer stops the printer's jobs first.
// (PAPPL holds no lock here: it is the client's thread, before the operation.)
extern "C" void _papplSystemProcessIPP(pappl_client_t* client) {
  using Process = void (*)(pappl_client_t*);
  static const Process pappl_process = reinterpret_cast<Process>(dlsym(RTLD_NEXT, "_papplSystemProcessIPP"));
  if (pappl_process == nullptr) return;
  pappl_printer_t* printer = papplClientGetPrinter(client);
  if (papplClientGetOperation(client) == IPP_OP_DELETE_PRINTER && printer != nullptr &&
      papplClientIsAuthorized(client) == HTTP_STATUS_CONTINUE) {
    pappl_system_t* system = papplClientGetSystem(client);
    if (!app::stop_printer_jobs(system, printer)) {
      papplClientRespondIPP(client, IPP_STATUS_ERROR_BUSY,
                            app::server_must_stop(system)
                                ? "The server is stopping; the printer was not deleted."
                                : "The printer's job did not stop within 15 s; the printer was not deleted.");
      return;
    }
  }
  pappl_process(client);
}
