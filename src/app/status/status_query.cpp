// One status query to a printer and its answer, read with a deadline.
#include "app/status/status_query.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

// After a TSPL printer's one byte, how long to listen for more: a printer
// that goes on talking did not send a status byte.
constexpr int kTsplQuietMs = 100;
constexpr size_t kMaxAnswerBytes = 512;

// Milliseconds left until deadline, at least 0.
int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// Owns a socket.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

// Connects to the host and port of a socket:// URI within timeoutMs.
bool connect_socket_uri(const std::string& deviceUri, int timeoutMs, Socket& socket) {
  char scheme[32], userpass[256], host[256], resource[256];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, deviceUri.c_str(), scheme, sizeof scheme, userpass, sizeof userpass, host,
                      sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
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

// Sends all of bytes; false when the printer has gone.
bool send_all(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// Reads what is there within waitMs: bytes, 0 for nothing, -1 when closed or failed.
ssize_t read_within(int fd, char* buffer, size_t size, int waitMs) {
  pollfd wait{fd, POLLIN, 0};
  const int ready = poll(&wait, 1, waitMs);
  if (ready == 0) return 0;
  if (ready < 0) return errno == EINTR ? 0 : -1;
  const ssize_t n = recv(fd, buffer, size, 0);
  return n > 0 ? n : -1;
}

}  // namespace

bool query_device(pappl_device_t* device, StatusLanguage language, int timeoutMs, PrinterCondition& condition) {
  const std::string query = status_query(language);
  if (papplDeviceWrite(device, query.data(), query.size()) < 0) return false;
  papplDeviceFlush(device);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string answer;
  AnswerProgress progress = AnswerProgress::NeedMore;
  while (progress == AnswerProgress::NeedMore && answer.size() < kMaxAnswerBytes) {
    char buffer[256];
    const ssize_t n = papplDeviceRead(device, buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, size_t(n));
    progress = answer_progress(language, answer);
    if (ms_left(deadline) == 0) break;
  }
  return parse_status_answer(language, answer, condition);
}

bool query_socket(const std::string& deviceUri, StatusLanguage language, int timeoutMs,
                  PrinterCondition& condition) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Socket socket;
  if (!connect_socket_uri(deviceUri, timeoutMs, socket) || !send_all(socket.fd, status_query(language))) return false;
  std::string answer;
  AnswerProgress progress = AnswerProgress::NeedMore;
  while (progress == AnswerProgress::NeedMore && ms_left(deadline) > 0) {
    char buffer[256];
    const ssize_t n = read_within(socket.fd, buffer, sizeof buffer, ms_left(deadline));
    if (n < 0) break;
    answer.append(buffer, size_t(n));
    progress = answer_progress(language, answer);
  }
  if (progress == AnswerProgress::Complete && language == StatusLanguage::Tspl) {
    char extra[64];
    if (read_within(socket.fd, extra, sizeof extra, kTsplQuietMs) > 0) return false;
  }
  return parse_status_answer(language, answer, condition);
}

}  // namespace app
