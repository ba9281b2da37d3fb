// ipp-submit URI FILE FORMAT MEDIA: one Print-Job, for the benchmarks.
//
// Prints the wall-clock time (CLOCK_REALTIME, nanoseconds) at which it
// starts connecting to the server, so that a job's time can be counted from
// its submission rather than from the client program's own start-up; then
// sends the request with the file and waits for the response. Exit 0 when
// the server accepted the job.
#include <cups/cups.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[]) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: ipp-submit URI FILE FORMAT MEDIA\n");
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
  return 0;
}
