// cups_test_helper: the small programs the CUPS end-to-end test script needs.
//
//   cups_test_helper capture DIR PORTFILE [BYTES_PER_SECOND]
//       a printer's socket port: listens on 127.0.0.1 at a port the system
//       picks, writes that port number to PORTFILE and each connection's
//       bytes to DIR/capture-NNN.part, renamed to DIR/capture-NNN.bin once
//       the sender has half-closed (the job's data is complete); then
//       closes its end, as a printer does. With BYTES_PER_SECOND it reads
//       no faster than that, through a small receive buffer: a printer
//       busy printing. Runs until killed.
//   cups_test_helper jobs
//       prints "job-id printer state" for every job of the scheduler named
//       by CUPS_SERVER (state: 3 pending ... 7 canceled ... 9 completed)
//   cups_test_helper raster KIND FILE
//       writes a CUPS raster: rgb16 (one page of 16-bit RGB) or noise
//       (bytes that are no raster), which the filters cannot use as gray;
//       long (six 4 x 10 in pages of scattered dots, labels of 130 to
//       210 KB each, which a slow printer takes seconds to read)
#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "raster_file.h"

namespace {

// Bytes a slow printer takes at a time.
constexpr size_t kSlowChunk = 4096;

// A listening socket on 127.0.0.1 at an ephemeral port; -1 on failure.
// A slow one takes small segments into a small receive buffer: the
// sender's buffer then stays small too (on loopback it would otherwise
// grow to megabytes), as with a printer on a network.
int listen_loopback(int backlog, int& port, bool slow) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (slow) {
    const int receiveBuffer = int(kSlowChunk), segment = 536;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
  }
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

// Copies one connection into DIR/capture-NNN.part until the peer's
// half-close, then publishes it as .bin and closes the connection. With a
// rate, reads kSlowChunk bytes at a time and waits between them.
void capture_connection(int fd, const std::string& stem, long bytesPerSecond) {
  const std::string part = stem + ".part";
  FILE* out = std::fopen(part.c_str(), "wb");
  char buffer[65536];
  const size_t chunk = bytesPerSecond > 0 ? kSlowChunk : sizeof buffer;
  ssize_t got;
  while ((got = read(fd, buffer, chunk)) > 0) {
    if (out != nullptr) {
      std::fwrite(buffer, 1, size_t(got), out);
      std::fflush(out);
    }
    if (bytesPerSecond > 0) std::this_thread::sleep_for(std::chrono::microseconds(got * 1000000L / bytesPerSecond));
  }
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

int capture(const std::string& dir, const std::string& portFile, long bytesPerSecond) {
  int port = 0;
  int fd = listen_loopback(16, port, bytesPerSecond > 0);
  if (fd < 0 || !publish_port(portFile, port)) return 1;
  for (unsigned number = 1;; ++number) {
    int connection = accept(fd, nullptr, nullptr);
    if (connection < 0) continue;
    char stem[32];
    std::snprintf(stem, sizeof stem, "/capture-%03u", number);
    std::thread(capture_connection, connection, dir + stem, bytesPerSecond).detach();
  }
}

int list_jobs() {
  cups_job_t* jobs = nullptr;
  int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i) std::printf("%d %s %d\n", jobs[i].id, jobs[i].dest, int(jobs[i].state));
  cupsFreeJobs(count, jobs);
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

// Six 4 x 10 in gray pages (832 x 2030 dots), one dot in eight set at
// random: labels that compress poorly, so each is far larger than the
// pipes and socket buffers between the filter and the printer.
int write_long_job(const std::string& path) {
  std::mt19937 random(11);
  std::vector<testing_support::RasterPage> pages;
  for (int i = 0; i < 6; ++i) {
    testing_support::RasterPage page = testing_support::uniform_page(832, 2030, 255);
    for (uint8_t& sample : page.pixels)
      if (random() % 8 == 0) sample = 0;
    pages.push_back(std::move(page));
  }
  testing_support::write_raster(path, pages, CUPS_RASTER_WRITE_COMPRESSED);
  return 0;
}

int write_raster(const std::string& kind, const std::string& path) {
  if (kind == "rgb16") return write_rgb16(path);
  if (kind == "long") return write_long_job(path);
  if (kind != "noise") return 2;
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += char((i * 7919) & 0xff);
  testing_support::write_file(path, noise);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "capture" && (argc == 4 || argc == 5))
    return capture(argv[2], argv[3], argc == 5 ? std::atol(argv[4]) : 0);
  if (command == "jobs" && argc == 2) return list_jobs();
  if (command == "raster" && argc == 4) return write_raster(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s capture DIR PORTFILE [BYTES_PER_SECOND] | jobs | raster rgb16|noise|long FILE\n",
               argv[0]);
  return 2;
}
