// The printer application's system: server options, drivers, filters, pages.
#include "app/server/app_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/drivers/driver.h"
#include "app/drivers/driver_choice.h"
#include "app/drivers/label_language.h"
#include "app/jobs/conversion_slot.h"
#include "app/jobs/device_open.h"
#include "app/jobs/device_watch.h"
#include "app/jobs/image_filter.h"
#include "app/jobs/job_requeue.h"
#include "app/jobs/job_thread.h"
#include "app/jobs/pdf_filter.h"
#include "app/jobs/raster_spool.h"
#include "app/jobs/raw_language.h"
#include "app/jobs/raw_print.h"
#include "app/jobs/stop_signal.h"
#include "app/rawport/raw_ports.h"
#include "app/jobs/zpl_print.h"
#include "app/server/access.h"
#include "app/server/app_state.h"
#include "app/server/crash_report.h"
#include "app/server/ipp_copy.h"
#include "app/server/file_device.h"
#include "app/server/printer_delete.h"
#include "app/server/server_stop.h"
#include "app/server/log_rotation.h"
#include "app/server/service_paths.h"
#include "app/web/add_printer_page.h"

namespace app {

const char* const kAppName = "quillon-printer-app";

namespace {

// PAPPL's log level of a keyword; warnings when unknown.
pappl_loglevel_t log_level(const char* value) {
  if (value == nullptr) return PAPPL_LOGLEVEL_WARN;
  static const struct {
    const char* name;
    pappl_loglevel_t level;
  } kLevels[] = {{"fatal", PAPPL_LOGLEVEL_FATAL}, {"error", PAPPL_LOGLEVEL_ERROR}, {"warn", PAPPL_LOGLEVEL_WARN},
                 {"info", PAPPL_LOGLEVEL_INFO},   {"debug", PAPPL_LOGLEVEL_DEBUG}};
  for (const auto& known : kLevels)
    if (std::strcmp(value, known.name) == 0) return known.level;
  return PAPPL_LOGLEVEL_WARN;
}

// Web interface with its log page, several printers. No security page: its
// access password is accepted whatever is typed in PAPPL 1.3.1 (access.cpp).
pappl_soptions_t server_options(const char* value) {
  pappl_soptions_t options = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG;
  if (value == nullptr) return options;
  const std::string list = std::string(",") + value + ",";
  auto has = [&list](const char* word) { return list.find(std::string(",") + word + ",") != std::string::npos; };
  if (has("none")) options = PAPPL_SOPTIONS_MULTI_QUEUE;
  if (has("no-web-interface")) options &= ~pappl_soptions_t(PAPPL_SOPTIONS_WEB_INTERFACE);
  // "raw-socket" is not passed on: PAPPL 1.3.1's raw listener takes the data
  // and never prints it, on every address and on ports it chooses; each
  // printer's raw port is the application's own (rawport/raw_ports.h).
  if (has("raw-socket"))
    std::fprintf(stderr, "%s: server-options=raw-socket is ignored: give each printer its port with "
                         "\"modify -d NAME -o quillon-raw-port-default=9100\".\n", kAppName);
  if (has("usb-printer")) options |= PAPPL_SOPTIONS_USB_PRINTER;
  if (has("web-remote")) options |= PAPPL_SOPTIONS_WEB_REMOTE;
  if (has("no-tls")) options |= PAPPL_SOPTIONS_NO_TLS;
  return options;
}

// The spool directory when none is given: a system one for root, else one
// in the user's configuration directory; empty when there is none.
std::string default_spool_directory() {
  if (getuid() == 0) return std::string("/var/spool/") + kAppName;
  const std::string base = config_directory();
  return base.empty() ? "" : base + "/" + kAppName + ".d";
}

// The spool folder of a system that holds no jobs ("drivers" and the like):
// PAPPL 1.3.1 makes its spool folder when it makes a system, and fails when
// it cannot (a configuration folder that does not exist yet). A folder that
// exists is given instead, so that these commands work in any environment
// and make nothing: the temporary folder, or the root folder without one.
std::string no_jobs_directory() {
  struct stat info {};
  const char* temp = papplGetTempDir();
  return temp != nullptr && stat(temp, &info) == 0 && S_ISDIR(info.st_mode) ? temp : "/";
}

// A TCP port number, or -1 when the text is not one.
int port_number(const char* value) {
  if (value == nullptr) return 0;
  char* end = nullptr;
  errno = 0;
  const long port = std::strtol(value, &end, 10);
  if (errno != 0 || end == value || *end != '\0' || port < 0 || port > 65535) return -1;
  return int(port);
}

}  // namespace

// Creates the system, its listeners, drivers, PDF filter and web strings.
pappl_system_t* create_system(int numOptions, cups_option_t* options, void* data) {
  const int port = port_number(cupsGetOption("server-port", numOptions, options));
  if (port < 0) {
    std::fprintf(stderr, "%s: Bad 'server-port' value.\n", kAppName);
    return nullptr;
  }
  const char* badLimit = nullptr;
  if (!set_pdf_limits_from_options(numOptions, options, badLimit)) {
    std::fprintf(stderr, "%s: Bad '%s' value.\n", kAppName, badLimit);
    return nullptr;
  }
  if (!set_raw_port_options(numOptions, options, badLimit)) {
    std::fprintf(stderr, "%s: Bad '%s' value.\n", kAppName, badLimit);
    return nullptr;
  }
  const char* conversions = cupsGetOption("conversions", numOptions, options);
  if (conversions != nullptr && !set_conversion_slots(conversions)) {
    std::fprintf(stderr, "%s: Bad 'conversions' value.\n", kAppName);
    return nullptr;
  }
  const char* stall = cupsGetOption("device-stall-seconds", numOptions, options);
  if (stall != nullptr && !set_device_stall_seconds(stall)) {
    std::fprintf(stderr, "%s: Bad 'device-stall-seconds' value.\n", kAppName);
    return nullptr;
  }
  const bool server = data != nullptr && static_cast<const SystemRole*>(data)->server;
  const char* spoolOption = cupsGetOption("spool-directory", numOptions, options);
  const std::string spool =
      !server ? no_jobs_directory() : spoolOption != nullptr ? spoolOption : default_spool_directory();
  if (spool.empty()) {
    std::fprintf(stderr, "%s: Neither HOME nor XDG_CONFIG_HOME is set: give -o spool-directory=DIR or set one.\n",
                 kAppName);
    return nullptr;
  }
  // The server's state and spool folders, made when missing, before PAPPL
  // makes the spool folder (without its parents) and reads the state.
  if (server && !prepare_server_folders(spool)) return nullptr;
  if (!access_rules_installed() || !job_threads_installed() || !raster_spool_installed() || !device_open_installed() ||
      !device_watch_installed() || !printer_delete_installed() || !ipp_copy_installed())
    return nullptr;
  const char* fileDirectory = cupsGetOption("file-directory", numOptions, options);
  if (fileDirectory != nullptr && !set_file_directory(fileDirectory)) {
    std::fprintf(stderr, "%s: 'file-directory' is not an existing directory.\n", kAppName);
    return nullptr;
  }
  // A log PAPPL cannot rotate is created silent and kept unrotated before
  // its first line (log_rotation.h: PAPPL 1.3.1 deadlocks rotating it).
  const char* logFile = cupsGetOption("log-file", numOptions, options);
  const pappl_loglevel_t level = log_level(cupsGetOption("log-level", numOptions, options));
  const bool logRotates = log_rotation_possible(logFile);
  pappl_system_t* system =
      papplSystemCreate(server_options(cupsGetOption("server-options", numOptions, options)), kAppName, port,
                        "_print,_universal", spool.c_str(), logFile, logRotates ? level : PAPPL_LOGLEVEL_FATAL,
                        cupsGetOption("auth-service", numOptions, options), false);
  if (system == nullptr) return nullptr;
  if (!logRotates) keep_log_unrotated(system, level);

  if (const char* host = cupsGetOption("server-hostname", numOptions, options)) papplSystemSetHostName(system, host);
  // A server started on demand by a sub-command ("private-server") answers on
  // its local socket only; the server sub-command listens on TCP/IP too.
  if (cupsGetOption("private-server", numOptions, options) == nullptr &&
      !add_network_listeners(system, cupsGetOption("listen-hostname", numOptions, options)) && port != 0) {
    std::fprintf(stderr, "%s: Unable to listen on port %d.\n", kAppName, port);
    papplSystemDelete(system);
    return nullptr;
  }

  int driverCount = 0;
  pappl_pr_driver_t* drivers = driver_list(driverCount);
  papplSystemSetPrinterDrivers(system, driverCount, drivers, choose_driver, printer_created, driver_callback, nullptr);
  set_driver_choice_log(system);
  papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", print_pdf, nullptr);
  // Ours before PAPPL's own image filters: PAPPL looks first for a filter to
  // the driver's format (see jobs/image_filter.cpp).
  for (const LabelLanguage& language : label_languages()) {
    papplSystemAddMIMEFilter(system, "image/png", language.rawFormat, print_image, nullptr);
    papplSystemAddMIMEFilter(system, "image/jpeg", language.rawFormat, print_image, nullptr);
    // Raster spooled while the printer was busy (see jobs/raster_spool.h).
    papplSystemAddMIMEFilter(system, "image/pwg-raster", language.rawFormat, print_spooled_raster, nullptr);
    papplSystemAddMIMEFilter(system, "image/urf", language.rawFormat, print_spooled_raster, nullptr);
    // A document whose type was not found at submission: read again, printed
    // or refused with the reason (PAPPL 1.3.1 aborts it without one).
    papplSystemAddMIMEFilter(system, "application/octet-stream", language.rawFormat, print_undetected_document,
                             nullptr);
  }
  add_zpl_filters(system);
  papplSystemSetMIMECallback(system, detect_label_format, nullptr);
  add_printer_page(system);
  papplSystemSetFooterHTML(system, "Quillon label printer application");
  // Only the server keeps state and answers on the service's socket;
  // "drivers" and the like make a system too.
  if (server) {
    if (!add_service_listener(system) || !keep_state(system)) {
      papplSystemDelete(system);
      return nullptr;
    }
    resubmit_kept_jobs(system, spool);  // jobs the last stop interrupted
    resume_loaded_jobs(system);         // and jobs it left in the state
    end_stops_without_waiting(system);
    if (cupsGetOption("private-server", numOptions, options) == nullptr)
      start_raw_ports(system, spool, cupsGetOption("listen-hostname", numOptions, options));
    watch_stop_signals_when_running(system);
    report_crashes();
  }
  // After the state: PAPPL's state file keeps an AdminGroup, the command line wins.
  if (const char* group = cupsGetOption("admin-group", numOptions, options)) papplSystemSetAdminGroup(system, group);
  return system;
}

}  // namespace app
