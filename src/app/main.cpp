// quillon-printer-app: an IPP Everywhere printer application for ZPL and
// TSPL label printers, on PAPPL's main loop (server, add, submit, ...).
#include <pappl/pappl.h>

#include <cstring>

#include "app/server/app_system.h"
#include "app/server/service_paths.h"
#include "app/drivers/driver.h"
#include "app/status/status_cli.h"

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "0.1.0"
#endif

int main(int argc, char* argv[]) {
  // The service's socket; no second server, no server started behind the user's back.
  if (const int refused = app::prepare_command(argc, argv); refused >= 0) return refused;
  // The state is loaded and saved by the server only.
  app::SystemRole role{argc > 1 && std::strcmp(argv[1], "server") == 0};
  int driverCount = 0;
  pappl_pr_driver_t* drivers = app::driver_list(driverCount);
  const int status = papplMainloop(argc, argv, QUILLON_VERSION, nullptr, driverCount, drivers, nullptr,
                                   app::driver_callback, nullptr, nullptr, app::create_system, nullptr, &role);
  app::print_status_sentence(argc, argv);  // "status -d NAME": the printer's status in words
  return status;
}
