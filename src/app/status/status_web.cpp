// The printer's status in words on the web interface.
#include "app/status/status_web.h"

#include "app/status/status_watch.h"

namespace app {

const char* const kStatusTextLeaf = "status.txt";

namespace {

constexpr const char* kStatusPageLeaf = "printer-status";

// A path under the printer's web path.
std::string printer_path(pappl_printer_t* printer, const char* leaf) {
  char path[1024];
  papplPrinterGetPath(printer, leaf, path, sizeof path);
  return path;
}

// The button's label: the sentence, so that the printer's page shows it.
std::string button_label(const std::string& sentence) { return "Status: " + sentence; }

// Writes text, escaped, into the page.
void put_escaped(pappl_client_t* client, const std::string& text) {
  papplClientHTMLEscape(client, text.c_str(), text.size());
}

// What a person can do about the printer's state.
const char* advice(const PrinterStatus& status) {
  if (!status.known) return "The printer has not been asked yet; this page shows its answer within a few seconds.";
  if (status.offline)
    return "The printer does not answer status queries: check that it is switched on and connected. Jobs are "
           "still sent to it.";
  if (stops_printing(status.condition))
    return "Jobs wait and start by themselves once the printer is ready again: nothing is sent to it meanwhile.";
  return "The printer can print.";
}

// GET .../printer-status: the status in words, the IPP reasons, and what to do.
bool serve_status_page(pappl_client_t* client, void* data) {
  auto* printer = static_cast<pappl_printer_t*>(data);
  const PrinterStatus status = kept_status(printer);
  papplClientHTMLPrinterHeader(client, printer, "Printer Status", 5, nullptr, nullptr);
  papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\">\n<p id=\"printer-status-sentence\">");
  put_escaped(client, status_sentence(status));
  papplClientHTMLPuts(client, ".</p>\n<p id=\"printer-status-advice\">");
  put_escaped(client, advice(status));
  papplClientHTMLPuts(client, "</p>\n<p id=\"printer-status-reasons\">IPP printer-state-reasons: ");
  put_escaped(client, reason_keywords(status_reasons(status)));
  papplClientHTMLPuts(client, "</p>\n</div></div>\n");
  papplClientHTMLPrinterFooter(client);
  return true;
}

// GET .../status.txt: the sentence and a line end, for the command line.
bool serve_status_text(pappl_client_t* client, void* data) {
  auto* printer = static_cast<pappl_printer_t*>(data);
  const std::string text = status_sentence(kept_status(printer)) + "\n";
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/plain", 0, text.size())) return false;
  http_t* http = papplClientGetHTTP(client);
  httpWrite2(http, text.data(), text.size());
  httpFlushWrite(http);
  return true;
}

}  // namespace

void add_status_pages(pappl_printer_t* printer) {
  pappl_system_t* system = papplPrinterGetSystem(printer);
  const std::string page = printer_path(printer, kStatusPageLeaf);
  papplSystemAddResourceCallback(system, page.c_str(), "text/html", serve_status_page, printer);
  papplSystemAddResourceCallback(system, printer_path(printer, kStatusTextLeaf).c_str(), "text/plain",
                                 serve_status_text, printer);
  papplPrinterAddLink(printer, button_label(status_sentence(PrinterStatus{})).c_str(), page.c_str(),
                      PAPPL_LOPTIONS_STATUS);
}

void show_status_sentence(pappl_printer_t* printer, const std::string& before, const std::string& now) {
  papplPrinterRemoveLink(printer, button_label(before).c_str());
  papplPrinterAddLink(printer, button_label(now).c_str(), printer_path(printer, kStatusPageLeaf).c_str(),
                      PAPPL_LOPTIONS_STATUS);
}

}  // namespace app
