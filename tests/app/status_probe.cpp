// status-probe: sends Get-Printer-Attributes to a printer every 0.1 s, each
// on a new connection as a client would, until STOPFILE appears (or 10
// minutes pass), and then prints "COUNT SLOWEST_MS FAILED MEDIAN_MS": how
// many were answered, the slowest round trip (connect to last byte of the
// answer) in milliseconds, how many failed, and the median round trip.
//
//   status-probe PRINTER_URI STOPFILE
#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One Get-Printer-Attributes for the state and its reasons; true when answered with success.
bool get_printer_state(const char* uri) {
  char scheme[32], userpass[64], host[256], resource[256];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, userpass, sizeof userpass, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return false;
  http_t* http = httpConnect2(host, port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  if (http == nullptr) return false;
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kRequested[] = {"printer-state", "printer-state-reasons"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kRequested);
  ipp_t* response = cupsDoRequest(http, request, resource);
  const bool answered = response != nullptr && ippGetStatusCode(response) == IPP_STATUS_OK &&
                        ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD) != nullptr;
  ippDelete(response);
  httpClose(http);
  return answered;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fputs("usage: status-probe PRINTER_URI STOPFILE\n", stderr);
    return 2;
  }
  long count = 0, failed = 0, slowestMs = 0;
  std::vector<long> times;
  const Clock::time_point end = Clock::now() + std::chrono::minutes(10);
  while (access(argv[2], F_OK) != 0 && Clock::now() < end) {
    const Clock::time_point start = Clock::now();
    if (get_printer_state(argv[1])) {
      ++count;
      const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
      if (ms > slowestMs) slowestMs = ms;
      times.push_back(ms);
    } else {
      ++failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::sort(times.begin(), times.end());
  const long medianMs = times.empty() ? 0 : times[times.size() / 2];
  std::printf("%ld %ld %ld %ld\n", count, slowestMs, failed, medianMs);
  return 0;
}
