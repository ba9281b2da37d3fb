// quillon-printer-app: an IPP Everywhere printer application for ZPL and
// TSPL label printers, on PAPPL's main loop (server, add, submit, ...).
#include <malloc.h>
#include <pappl/pappl.h>

#include <cstring>

#include "app/drivers/driver.h"
#include "app/drivers/driver_choice.h"
#include "app/server/app_system.h"
#include "app/server/service_paths.h"
#include "app/status/status_cli.h"

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "0.1.0"
#endif

int main(int argc, char* argv[]) {
  // PAPPL runs a thread per client and per job; glibc would give each of
  // them an arena of its own, which a server with many printers keeps as
  // resident memory (100 printers, 600 jobs: 68.6 MB peak, +23 MB over 400
  // jobs; with two arenas 49.1 MB and +0 MB). A label's buffers (a megabyte
  // or so) are mapped and unmapped each time rather than kept in an arena
  // (glibc would otherwise raise this threshold after the first frees).
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // The service's socket; no second server, no server started behind the user's back.
  if (const int refused = app::prepare_command(argc, argv); refused >= 0) return refused;
  // The state is loaded and saved by the server only.
  app::SystemRole role{argc > 1 && std::strcmp(argv[1], "server") == 0};
  int driverCount = 0;
  pappl_pr_driver_t* drivers = app::driver_list(driverCount);
  const int status = papplMainloop(argc, argv, QUILLON_VERSION, nullptr, driverCount, drivers, app::choose_driver,
                                   app::driver_callback, nullptr, nullptr, app::create_system, nullptr, &role);
  app::print_status_sentence(argc, argv);  // "status -d NAME": the printer's status in words
  return status;
}
