// The web interface's "Add Printer" page, safe without a DNS-SD daemon.
//
// PAPPL 1.3.1's own page lists every kind of device, DNS-SD included; when
// avahi-daemon is not running its DNS-SD client is null and avahi aborts the
// whole server on an assertion. So: with a DNS-SD daemon to talk to, PAPPL's
// page is shown; without one, this page, which lists the other devices (USB,
// SNMP) and takes a network printer's address or any device URI PAPPL
// supports (file: only inside the directory given with -o file-directory).
#include "app/web/add_printer_page.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <cstring>
#include <string>

#include "app/drivers/label_language.h"
#include "app/server/file_device.h"

// PAPPL's own page (exported by libpappl 1.3.1, not declared in its headers).
extern "C" void _papplSystemWebAddPrinter(pappl_client_t* client, pappl_system_t* system);

namespace app {

namespace {

// Whether avahi-daemon answers right now.
bool dnssd_available() {
  AvahiSimplePoll* poll = avahi_simple_poll_new();
  if (poll == nullptr) return false;
  int error = 0;
  AvahiClient* client = avahi_client_new(avahi_simple_poll_get(poll), AvahiClientFlags(0), nullptr, nullptr, &error);
  const bool available = client != nullptr;
  if (client != nullptr) avahi_client_free(client);
  avahi_simple_poll_free(poll);
  return available;
}

// One <option> per device found.
bool list_device(const char* info, const char* uri, const char*, void* data) {
  auto* client = static_cast<pappl_client_t*>(data);
  papplClientHTMLPuts(client, "<option value=\"");
  papplClientHTMLEscape(client, uri, std::strlen(uri));
  papplClientHTMLPuts(client, "\">");
  papplClientHTMLEscape(client, info, std::strlen(info));
  papplClientHTMLPuts(client, "</option>");
  return false;  // keep listing
}

// The device URI the form asks for: a listed device, a network printer's
// address (socket://host[:port]) or a URI typed in; empty when none.
std::string form_device_uri(int numForm, cups_option_t* form) {
  const char* device = cupsGetOption("device_uri", numForm, form);
  const char* hostname = cupsGetOption("hostname", numForm, form);
  const char* typed = cupsGetOption("other_uri", numForm, form);
  if (device == nullptr) return "";
  if (std::strcmp(device, "socket") == 0) {
    if (hostname == nullptr || *hostname == '\0' || std::strpbrk(hostname, "/?#@ ") != nullptr) return "";
    return std::string("socket://") + hostname;
  }
  if (std::strcmp(device, "other") == 0) return typed != nullptr ? typed : "";
  return device;
}

// Handles the submitted form; the status message when the printer was not
// added (refusal holds it when it is made here), null after redirecting to
// the new printer.
const char* add_from_form(pappl_client_t* client, pappl_system_t* system, std::string& refusal) {
  cups_option_t* form = nullptr;
  const int numForm = papplClientGetForm(client, &form);
  const char* status = nullptr;
  const char* name = cupsGetOption("printer_name", numForm, form);
  const char* driver = cupsGetOption("driver_name", numForm, form);
  const std::string uri = form_device_uri(numForm, form);
  if (numForm == 0 || !papplClientIsValidForm(client, numForm, form)) status = "Invalid form submission.";
  else if (name == nullptr || *name == '\0') status = "Please enter a printer name.";
  else if (find_language(driver) == nullptr && (driver == nullptr || std::strcmp(driver, "auto") != 0))
    status = "Please choose a driver.";  // "auto": the driver from the device ID or the printer's answer
  else if (is_file_uri(uri.c_str()) && !file_uri_allowed(uri.c_str(), refusal)) status = refusal.c_str();
  else if (uri.empty() || !papplDeviceIsSupported(uri.c_str())) status = "Please choose a device or enter a supported device URI.";
  if (status == nullptr) {
    pappl_printer_t* printer = papplPrinterCreate(system, 0, name, driver, nullptr, uri.c_str());
    if (printer == nullptr) {
      status = errno == EEXIST ? "A printer with that name already exists." : "Unable to add the printer.";
    } else {
      char path[1024];
      papplPrinterGetPath(printer, nullptr, path, sizeof path);
      papplClientRespondRedirect(client, HTTP_STATUS_FOUND, path);
    }
  }
  cupsFreeOptions(numForm, form);
  return status;
}

// The form: name, device (listed, network address or URI), driver.
void show_form(pappl_client_t* client, const char* status) {
  papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0);
  papplClientHTMLHeader(client, "Add Printer", 0);
  papplClientHTMLPuts(client, "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">\n"
                              "<h1 class=\"title\">Add Printer</h1>\n");
  if (status != nullptr) {
    papplClientHTMLPuts(client, "<div class=\"banner\">");
    papplClientHTMLEscape(client, status, std::strlen(status));
    papplClientHTMLPuts(client, "</div>\n");
  }
  papplClientHTMLPuts(client, "<p>DNS-SD (avahi-daemon) is not running: network printers are not discovered; "
                              "enter their address instead.</p>\n");
  papplClientHTMLStartForm(client, papplClientGetURI(client), false);
  papplClientHTMLPuts(client,
                      "<table class=\"form\"><tbody>\n"
                      "<tr><th><label for=\"printer_name\">Name:</label></th><td><input type=\"text\" "
                      "name=\"printer_name\" id=\"printer_name\" placeholder=\"Name of printer\" required></td></tr>\n"
                      "<tr><th><label for=\"device_uri\">Device:</label></th><td><select name=\"device_uri\" "
                      "id=\"device_uri\"><option value=\"socket\">Network Printer (address below)</option>");
  papplDeviceList(PAPPL_DEVTYPE_ALL & ~pappl_devtype_t(PAPPL_DEVTYPE_DNS_SD), list_device, client, nullptr, nullptr);
  papplClientHTMLPuts(client,
                      "<option value=\"other\">Other (device URI below)</option></select></td></tr>\n"
                      "<tr><th><label for=\"hostname\">Hostname/IP Address:</label></th><td><input type=\"text\" "
                      "name=\"hostname\" id=\"hostname\" placeholder=\"IP address or hostname[:port]\"></td></tr>\n"
                      "<tr><th><label for=\"other_uri\">Device URI:</label></th><td><input type=\"text\" "
                      "name=\"other_uri\" id=\"other_uri\" placeholder=\"socket://host:9100, usb://...\">"
                      "</td></tr>\n"
                      "<tr><th><label for=\"driver_name\">Driver Name:</label></th><td><select name=\"driver_name\" "
                      "id=\"driver_name\">");
  for (const LabelLanguage& language : label_languages()) {
    papplClientHTMLPrintf(client, "<option value=\"%s\">", language.driverName);
    papplClientHTMLEscape(client, language.description, std::strlen(language.description));
    papplClientHTMLPuts(client, "</option>");
  }
  papplClientHTMLPuts(client,
                      "<option value=\"auto\">Auto-detect (device ID, or ask the printer)</option>"
                      "</select></td></tr>\n"
                      "<tr><th></th><td><input type=\"submit\" value=\"Add Printer\"></td></tr>\n"
                      "</tbody></table></form>\n</div></div></div>\n");
  papplClientHTMLFooter(client);
}

// GET shows the form, POST adds the printer.
bool serve_add_printer(pappl_client_t* client, void* data) {
  auto* system = static_cast<pappl_system_t*>(data);
  if (!papplClientHTMLAuthorize(client)) return true;  // administration (access.cpp)
  if (dnssd_available()) {
    _papplSystemWebAddPrinter(client, system);
    return true;
  }
  const char* status = nullptr;
  std::string refusal;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    status = add_from_form(client, system, refusal);
    if (status == nullptr) return true;
  }
  show_form(client, status);
  return true;
}

}  // namespace

void add_printer_page(pappl_system_t* system) {
  papplSystemAddResourceCallback(system, "/addprinter", "text/html", serve_add_printer, system);
}

}  // namespace app
