// cups_test_helper: the small programs the CUPS end-to-end test script needs.
//
//   cups_test_helper free-port
//       prints a TCP port on 127.0.0.1 that is free right now
//   cups_test_helper capture DIR PORTFILE
//       a printer's socket port: accepts connections on 127.0.0.1, writes
//       the port number to PORTFILE and each connection's bytes to
//       DIR/capture-NNN.part, renamed to DIR/capture-NNN.bin once the
//       sender has half-closed (the job's data is complete); then closes
//       its end, as a printer does. Runs until killed.
//   cups_test_helper jobs PORT
//       prints "job-id printer state" for every job of the scheduler on
//       127.0.0.1:PORT (state: 3 pending ... 9 completed)
//   cups_test_helper raster KIND FILE
//       writes a CUPS raster the filters cannot use as gray:
//       rgb16 (one page of 16-bit RGB) or noise (bytes that are no raster)
#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "raster_file.h"

namespace {

// A listening socket on 127.0.0.1 at an ephemeral port; -1 on failure.
int listen_loopback(int backlog, int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

int free_port() {
  int port = 0;
  int fd = listen_loopback(1, port);
  if (fd < 0) return 1;
  close(fd);
  std::printf("%d\n", port);
  return 0;
}

// Copies one connection into DIR/capture-NNN.part until the peer's
// half-close, then publishes it as .bin and closes the connection.
void capture_connection(int fd, const std::string& stem) {
  const std::string part = stem + ".part";
  FILE* out = std::fopen(part.c_str(), "wb");
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    if (out != nullptr) std::fwrite(buffer, 1, size_t(got), out);
  if (out != nullptr) {
    std::fclose(out);
    if (got == 0) std::rename(part.c_str(), (stem + ".bin").c_str());
  }
  close(fd);
}

// Writes the port to PORTFILE in one rename, so a reader never sees half of it.
bool publish_port(const std::string& portFile, int port) {
  const std::string temp = portFile + ".tmp";
  FILE* out = std::fopen(temp.c_str(), "w");
  if (out == nullptr) return false;
  std::fprintf(out, "%d\n", port);
  std::fclose(out);
  return std::rename(temp.c_str(), portFile.c_str()) == 0;
}

int capture(const std::string& dir, const std::string& portFile) {
  int port = 0;
  int fd = listen_loopback(16, port);
  if (fd < 0 || !publish_port(portFile, port)) return 1;
  for (unsigned number = 1;; ++number) {
    int connection = accept(fd, nullptr, nullptr);
    if (connection < 0) continue;
    char stem[32];
    std::snprintf(stem, sizeof stem, "/capture-%03u", number);
    std::thread(capture_connection, connection, dir + stem).detach();
  }
}

int list_jobs(int port) {
  http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
  if (http == nullptr) return 1;
  cups_job_t* jobs = nullptr;
  int count = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i) std::printf("%d %s %d\n", jobs[i].id, jobs[i].dest, int(jobs[i].state));
  cupsFreeJobs(count, jobs);
  httpClose(http);
  return count < 0 ? 1 : 0;
}

// One 400 x 300 page of 16-bit RGB, mid gray: six bytes per pixel.
int write_rgb16(const std::string& path) {
  testing_support::RasterPage page = testing_support::uniform_page(400, 300, 0x80);
  page.header.cupsColorSpace = CUPS_CSPACE_RGB;
  page.header.cupsBitsPerColor = 16;
  page.header.cupsBitsPerPixel = 48;
  page.header.cupsBytesPerLine = 400 * 6;
  page.pixels.assign(size_t(page.header.cupsBytesPerLine) * 300, 0x80);
  testing_support::write_raster(path, {page});
  return 0;
}

int write_raster(const std::string& kind, const std::string& path) {
  if (kind == "rgb16") return write_rgb16(path);
  if (kind != "noise") return 2;
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += char((i * 7919) & 0xff);
  testing_support::write_file(path, noise);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "free-port" && argc == 2) return free_port();
  if (command == "capture" && argc == 4) return capture(argv[2], argv[3]);
  if (command == "jobs" && argc == 3) return list_jobs(std::atoi(argv[2]));
  if (command == "raster" && argc == 4) return write_raster(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s free-port | capture DIR PORTFILE | jobs PORT | raster rgb16|noise FILE\n", argv[0]);
  return 2;
}
