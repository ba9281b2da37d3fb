// Asking a network label printer what it is, on a connection of its own.
#include "app/drivers/printer_query.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cups/cups.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxAnswerBytes = 512;
// A TSPL model name has no framing: after its last byte, this much quiet ends it.
constexpr int kQuietMs = 150;

// Owns a socket.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

// Milliseconds left until deadline, at least 0.
int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// Connects to the host and port (9100 when none) of a socket:// URI within timeoutMs.
bool connect_printer(const std::string& deviceUri, int timeoutMs, Socket& socket) {
  char scheme[32], userpass[256], host[256], resource[256];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, deviceUri.c_str(), scheme, sizeof scheme, userpass, sizeof userpass, host,
                      sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
      std::string(scheme) != "socket")
    return false;
  if (port <= 0) port = 9100;
  char service[16];
  std::snprintf(service, sizeof service, "%d", port);
  http_addrlist_t* addresses = httpAddrGetList(host, AF_UNSPEC, service);
  if (addresses == nullptr) return false;
  int fd = -1;
  const bool connected = httpAddrConnect2(addresses, &fd, timeoutMs, nullptr) != nullptr;
  httpAddrFreeList(addresses);
  socket.fd = connected ? fd : -1;
  return connected;
}

// True when the answer so far is whole: ETX for ~HI; CR or LF after the
// name for ~!T.
bool answer_complete(StatusLanguage language, const std::string& answer) {
  if (language == StatusLanguage::Zpl) return answer.find('\x03') != std::string::npos;
  return answer.find_first_of("\r\n") != std::string::npos;
}

// Sends the query and reads the answer until it is whole, the printer
// closes, or the deadline passes (for TSPL also a quiet pause after text).
std::string ask(const std::string& deviceUri, StatusLanguage language, const std::string& query, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Socket socket;
  if (!connect_printer(deviceUri, timeoutMs, socket)) return "";
  if (send(socket.fd, query.data(), query.size(), MSG_NOSIGNAL) != ssize_t(query.size())) return "";
  std::string answer;
  while (!answer_complete(language, answer) && answer.size() < kMaxAnswerBytes && ms_left(deadline) > 0) {
    const int wait = language == StatusLanguage::Tspl && !answer.empty() ? kQuietMs : ms_left(deadline);
    pollfd ready{socket.fd, POLLIN, 0};
    const int events = poll(&ready, 1, wait);
    if (events < 0 && errno == EINTR) continue;
    if (events <= 0) break;
    char buffer[256];
    const ssize_t n = recv(socket.fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, size_t(n));
  }
  return answer;
}

// The comma-separated fields of text.
std::vector<std::string> fields_of(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

// Printable ASCII only, not empty.
bool printable(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

// The resolution of ZPL's dots per millimetre: 6 (152 dpi, no driver of
// ours: 0), 8, 12, 24.
int resolution_of_dpmm(const std::string& text) {
  static const struct {
    const char* dpmm;
    int dpi;
  } kDensities[] = {{"6", 0}, {"8", 203}, {"12", 300}, {"24", 600}};
  for (const auto& density : kDensities)
    if (text == density.dpmm) return density.dpi;
  return -1;
}

// Leading and trailing spaces removed.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// STX model,firmware,dpmm,memory[,options] ETX.
bool parse_host_identification(const std::string& answer, PrinterIdentity& identity) {
  const size_t stx = answer.find('\x02');
  const size_t etx = answer.find('\x03');
  if (stx == std::string::npos || etx == std::string::npos || etx < stx) return false;
  const std::vector<std::string> fields = fields_of(answer.substr(stx + 1, etx - stx - 1));
  if (fields.size() < 4 || fields.size() > 5) return false;
  const std::string model = trimmed(fields[0]);
  const int resolution = resolution_of_dpmm(trimmed(fields[2]));
  if (!printable(model) || resolution < 0) return false;
  identity.language = StatusLanguage::Zpl;
  identity.model = model;
  identity.resolution = resolution;
  return true;
}

// The model name up to CR or LF.
bool parse_model_name(const std::string& answer, PrinterIdentity& identity) {
  const std::string model = trimmed(answer.substr(0, answer.find_first_of("\r\n")));
  if (!printable(model) || model.size() > 64) return false;
  identity.language = StatusLanguage::Tspl;
  identity.model = model;
  identity.resolution = 0;
  return true;
}

// ~HI first (ZPL's answer is framed and tells the resolution), then ~!T.
// TSPL has no ~HI command and ZPL no ~!T; a printer that answered ~HI is
// not asked ~!T.
bool identify_network_printer(const std::string& deviceUri, int timeoutMs, PrinterIdentity& identity) {
  if (parse_host_identification(ask(deviceUri, StatusLanguage::Zpl, "~HI\r\n", timeoutMs), identity)) return true;
  return parse_model_name(ask(deviceUri, StatusLanguage::Tspl, "~!T\r\n", timeoutMs), identity);
}

}  // namespace app
