// The printer application's system: server options, drivers, filters, pages.
#include "app/server/app_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/web/add_printer_page.h"
#include "app/server/app_state.h"
#include "app/server/service_paths.h"
#include "app/drivers/driver.h"
#include "app/jobs/pdf_filter.h"
#include "app/jobs/raw_print.h"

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

// Web interface with its security and log pages, several printers.
pappl_soptions_t server_options(const char* value) {
  pappl_soptions_t options = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG |
                             PAPPL_SOPTIONS_WEB_SECURITY;
  if (value == nullptr) return options;
  const std::string list = std::string(",") + value + ",";
  auto has = [&list](const char* word) { return list.find(std::string(",") + word + ",") != std::string::npos; };
  if (has("none")) options = PAPPL_SOPTIONS_MULTI_QUEUE;
  if (has("no-web-interface")) options &= ~pappl_soptions_t(PAPPL_SOPTIONS_WEB_INTERFACE);
  if (has("raw-socket")) options |= PAPPL_SOPTIONS_RAW_SOCKET;
  if (has("usb-printer")) options |= PAPPL_SOPTIONS_USB_PRINTER;
  if (has("web-remote")) options |= PAPPL_SOPTIONS_WEB_REMOTE;
  if (has("no-tls")) options |= PAPPL_SOPTIONS_NO_TLS;
  return options;
}

// The spool directory when none is given: a system one for root, else one
// in the user's configuration directory (as PAPPL's own default).
std::string default_spool_directory() {
  if (getuid() == 0) return std::string("/var/spool/") + kAppName;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  if (config != nullptr && *config != '\0') base = config;
  else if (home != nullptr && *home != '\0') base = std::string(home) + "/.config";
  else base = papplGetTempDir();
  mkdir(base.c_str(), 0700);
  return base + "/" + kAppName + ".d";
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
  const char* spoolOption = cupsGetOption("spool-directory", numOptions, options);
  const std::string spool = spoolOption != nullptr ? spoolOption : default_spool_directory();
  pappl_system_t* system =
      papplSystemCreate(server_options(cupsGetOption("server-options", numOptions, options)), kAppName, port,
                        "_print,_universal", spool.c_str(), cupsGetOption("log-file", numOptions, options),
                        log_level(cupsGetOption("log-level", numOptions, options)),
                        cupsGetOption("auth-service", numOptions, options), false);
  if (system == nullptr) return nullptr;

  if (const char* group = cupsGetOption("admin-group", numOptions, options)) papplSystemSetAdminGroup(system, group);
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
  papplSystemSetPrinterDrivers(system, driverCount, drivers, nullptr, printer_created, driver_callback, nullptr);
  papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", print_pdf, nullptr);
  papplSystemSetMIMECallback(system, detect_label_format, nullptr);
  add_printer_page(system);
  papplSystemSetFooterHTML(system, "Quillon label printer application");
  // Only the server keeps state and answers on the service's socket;
  // "drivers" and the like make a system too.
  if (data != nullptr && static_cast<const SystemRole*>(data)->server) {
    if (!add_service_listener(system)) {
      papplSystemDelete(system);
      return nullptr;
    }
    keep_state(system);
  }
  return system;
}

}  // namespace app
