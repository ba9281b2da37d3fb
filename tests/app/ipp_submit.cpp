// ipp-submit URI FILE FORMAT MEDIA [CAPTURE_DIR]: one Print-Job, for the
// benchmarks.
//
// Prints the wall-clock time (CLOCK_REALTIME, nanoseconds) at which it
// starts connecting to the server, so that a job's time can be counted from
// its submission rather than from the client program's own start-up; then
// sends the request with the file and waits for the response. Exit 0 when
// the server accepted the job.
//
// With CAPTURE_DIR (a capture-printer's directory) it then also waits,
// asleep on inotify, until the printer has published a capture (at most
// 10 s; exit 3 without one). The client stays put meanwhile: its own exit,
// and a script polling for the capture, would otherwise run on the
// machine's cores while the job is printed, which a client on another
// machine never does.
#include <cups/cups.h>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Sleeps until a capture (NNN.bin, renamed into the directory once its
// connection is closed) appears; false after 10 s without one.
bool wait_for_capture(int watch) {
  alignas(inotify_event) char events[4096];
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += 10;
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left = (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000;
    pollfd ready{watch, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, int(left)) <= 0) return false;
    const ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      const size_t length = event->len > 0 ? std::strlen(event->name) : 0;
      if (length > 4 && std::strcmp(event->name + length - 4, ".bin") == 0) return true;
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: ipp-submit URI FILE FORMAT MEDIA [CAPTURE_DIR]\n");
    return 2;
  }
  const char* uri = argv[1];
  char scheme[32], userpass[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, userpass, sizeof userpass, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
    std::fprintf(stderr, "ipp-submit: bad URI %s\n", uri);
    return 2;
  }
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "bench");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, argv[3]);
  ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, argv[4]);

  int watch = -1;
  if (argc == 6) {
    watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, argv[5], IN_MOVED_TO) < 0) {
      std::perror("ipp-submit: inotify");
      return 2;
    }
  }

  timespec start;
  clock_gettime(CLOCK_REALTIME, &start);
  http_t* http = httpConnect2(host, port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
  if (http == nullptr) {
    std::fprintf(stderr, "ipp-submit: cannot connect to %s:%d\n", host, port);
    ippDelete(request);
    return 1;
  }
  ipp_t* response = cupsDoFileRequest(http, request, resource, argv[2]);  // frees request
  const ipp_status_t status = cupsLastError();
  ippDelete(response);
  httpClose(http);
  std::printf("%lld\n", static_cast<long long>(start.tv_sec) * 1000000000LL + start.tv_nsec);
  if (status > IPP_STATUS_OK_CONFLICTING) {
    std::fprintf(stderr, "ipp-submit: %s\n", cupsLastErrorString());
    return 1;
  }
  return watch < 0 || wait_for_capture(watch) ? 0 : 3;
}
