// The command line's "status -d NAME": the printer's status in words.
#include "app/status/status_cli.h"

#include <cups/cups.h>
#include <pappl/pappl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/server/service_paths.h"
#include "app/status/status_web.h"

namespace app {
namespace {

// The printer named by -d, when the sub-command is "status"; "" otherwise.
std::string status_printer_name(int argc, char* argv[]) {
  bool isStatus = false;
  std::string name;
  // A separate "-d" value is skipped by ++i, so "-d status" names a printer called status without
  // selecting the sub-command. When -d is repeated, the last one wins; "-dLabel1" gives "Label1".
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "status") == 0) isStatus = true;
    else if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) name = argv[++i];
    else if (std::strncmp(argv[i], "-d", 2) == 0 && argv[i][2] != '\0') name = argv[i] + 2;
  }
  return isStatus ? name : "";
}

// What Get-Printer-Attributes tells of the printer: its web path
// ("/ipp/print/NAME/", from printer-more-info) and its reasons.
struct PrinterFacts {
  std::string webPath;
  std::string reasons;  // "media-empty, cover-open", or "none"
};

// Asks the server for the printer's facts.
PrinterFacts printer_facts(http_t* http, const std::string& name) {
  char uri[1024];
  // The name is percent-encoded as part of the path, so "My Printer" becomes
  // "/ipp/print/My%20Printer"; port 0 leaves the port out of the URI.
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/ipp/print/%s",
                   name.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  static const char* const kRequested[] = {"printer-more-info", "printer-state-reasons"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kRequested);
  // cupsDoRequest frees request whatever the outcome. A null response is harmless below: the
  // lookups find nothing and both facts stay empty.
  ipp_t* response = cupsDoRequest(http, request, "/ipp/print");
  PrinterFacts facts;
  ipp_attribute_t* reasons = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
  for (int i = 0; i < ippGetCount(reasons); ++i) {
    if (!facts.reasons.empty()) facts.reasons += ", ";
    facts.reasons += ippGetString(reasons, i, nullptr);
  }
  const char* moreInfo = ippGetString(ippFindAttribute(response, "printer-more-info", IPP_TAG_URI), 0, nullptr);
  char scheme[32], userpass[256], host[256], resource[1024];
  int port = 0;
  if (moreInfo != nullptr && httpSeparateURI(HTTP_URI_CODING_ALL, moreInfo, scheme, sizeof scheme, userpass,
                                             sizeof userpass, host, sizeof host, &port, resource,
                                             sizeof resource) >= HTTP_URI_STATUS_OK)
    facts.webPath = resource;
  // The strings read above belong to response, so it is freed only once they are copied into
  // facts.
  ippDelete(response);
  return facts;
}

// GETs a short text resource; "" when it is not there.
std::string get_text(http_t* http, const std::string& path) {
  // The connection has just carried the IPP request, whose header fields must not go out with this
  // GET.
  httpClearFields(http);
  if (httpGet(http, path.c_str()) != 0) return "";
  http_status_t status;
  while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
  }
  std::string text;
  char buffer[256];
  // The size is checked before each append, so text can pass 4096 by at most 255 bytes. An error
  // page's body is read too, then dropped by the status check.
  ssize_t got;
  while ((got = httpRead2(http, buffer, sizeof buffer)) > 0 && text.size() < 4096) text.append(buffer, size_t(got));
  return status == HTTP_STATUS_OK ? text : "";
}

}  // namespace

// One connection serves both steps: the IPP request yields the web path and keywords, then a GET
// under that path yields the sentence. Any step that comes back empty ends the command without
// output.
void print_status_sentence(int argc, char* argv[]) {
  const std::string name = status_printer_name(argc, argv);
  if (name.empty()) return;
  http_t* http = httpConnect2(command_socket().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                              5000, nullptr);
  if (http == nullptr) return;
  const PrinterFacts facts = printer_facts(http, name);
  // The two parts are joined as they are, relying on the slash that ends webPath.
  std::string sentence = facts.webPath.empty() ? "" : get_text(http, facts.webPath + kStatusTextLeaf);
  httpClose(http);
  while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r')) sentence.pop_back();
  if (sentence.empty()) return;
  std::printf("Printer status: %s (printer-state-reasons: %s).\n", sentence.c_str(),
              facts.reasons.empty() ? "none" : facts.reasons.c_str());
}

}  // namespace app
