// The raw port setting ("quillon-raw-port"): checked before PAPPL keeps it.
//
// PAPPL 1.3.1 stores a vendor setting as it is given (it checks no range)
// and offers no hook before it does, so the application defines two of the
// library's functions, as access.cpp does (PAPPL calls them through its
// procedure linkage table): _papplPrinterSetAttributes (Set-Printer-
// Attributes and Create-Printer, so that the IPP client, and the "modify"
// and "add" commands, get the reason) and papplPrinterSetDriverDefaults
// (the web interface's Printing Defaults page too: PAPPL shows "Bad printer
// defaults.", the reason is in the log). A port that is refused is not kept.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/drivers/job_settings.h"
#include "app/rawport/raw_port_socket.h"
#include "app/rawport/raw_ports.h"

namespace app {

namespace {

// Finds another printer with the port (a printer iteration's callback).
struct PortOwner {
  pappl_printer_t* asking;
  int port;
  std::string owner;
};
void find_port_owner(pappl_printer_t* printer, void* data) {
  auto* search = static_cast<PortOwner*>(data);
  if (printer == search->asking || !search->owner.empty()) return;
  if (raw_port_setting(printer) == search->port) search->owner = papplPrinterGetName(printer);
}

// The name of the setting's xxx-default attribute.
std::string default_name() { return std::string(kRawPortAttribute) + "-default"; }

}  // namespace

std::string raw_port_refusal(pappl_printer_t* printer, long port) {
  const std::string name = default_name();
  if (port < 0 || port > kMaxRawPort)
    return name + " " + std::to_string(port) + " is not a TCP port (1 to 65535, or 0 for none).";
  if (port == 0) return "";
  pappl_system_t* system = papplPrinterGetSystem(printer);
  if (port == papplSystemGetHostPort(system))
    return "Port " + std::to_string(port) + " is the server's own port (IPP and the web interface).";
  PortOwner search{printer, int(port), ""};
  papplSystemIteratePrinters(system, find_port_owner, &search);
  if (!search.owner.empty())
    return "Port " + std::to_string(port) + " is already the raw port of printer \"" + search.owner + "\".";
  if (bound_port(papplPrinterGetID(printer)) == port) return "";
  std::string error;
  if (listen_on_port(raw_port_hostname(), int(port), error).empty())  // (closed again at once)
    return "Port " + std::to_string(port) + " cannot be listened on: " + error + ".";
  return "";
}

}  // namespace app

// PAPPL's Set-Printer-Attributes and Create-Printer: a raw port that cannot
// be used is refused with the reason before PAPPL keeps anything.
extern "C" bool _papplPrinterSetAttributes(pappl_client_t* client, pappl_printer_t* printer) {
  using Set = bool (*)(pappl_client_t*, pappl_printer_t*);
  static const Set pappl_set = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "_papplPrinterSetAttributes"));
  const std::string name = app::default_name();
  if (ipp_attribute_t* attr = ippFindAttribute(papplClientGetRequest(client), name.c_str(), IPP_TAG_ZERO)) {
    std::string why;
    if (ippGetValueTag(attr) != IPP_TAG_INTEGER || ippGetCount(attr) != 1)
      why = name + " is one integer: a TCP port, or 0 for none.";
    else
      why = app::raw_port_refusal(printer, ippGetInteger(attr, 0));
    if (!why.empty()) {
      papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "%s", why.c_str());
      papplClientRespondIPP(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, "%s", why.c_str());
      return false;
    }
  }
  return pappl_set != nullptr && pappl_set(client, printer);
}

// PAPPL's setter of every printer default (IPP and the web interface).
extern "C" bool papplPrinterSetDriverDefaults(pappl_printer_t* printer, pappl_pr_driver_data_t* data, int numVendor,
                                              cups_option_t* vendor) {
  using Set = bool (*)(pappl_printer_t*, pappl_pr_driver_data_t*, int, cups_option_t*);
  static const Set pappl_set = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "papplPrinterSetDriverDefaults"));
  const char* value = cupsGetOption(app::kRawPortAttribute, numVendor, vendor);
  if (value != nullptr && printer != nullptr) {
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(value, &end, 10);
    const std::string why = errno != 0 || end == value || *end != '\0'
                                ? std::string(value) + " is not a TCP port."
                                : app::raw_port_refusal(printer, port);
    if (!why.empty()) {
      papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "%s", why.c_str());
      return false;
    }
  }
  if (pappl_set == nullptr || !pappl_set(printer, data, numVendor, vendor)) return false;
  app::raw_ports_changed();  // (the port, or the default label length ~HS reports)
  return true;
}

namespace app {

bool raw_port_hooks_installed() {
  return dlsym(RTLD_DEFAULT, "_papplPrinterSetAttributes") == reinterpret_cast<void*>(&_papplPrinterSetAttributes) &&
         dlsym(RTLD_DEFAULT, "papplPrinterSetDriverDefaults") ==
             reinterpret_cast<void*>(&papplPrinterSetDriverDefaults);
}

}  // namespace app
