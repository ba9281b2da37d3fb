// capture-printer: a socket printer for the application's tests. It accepts
// connections on 127.0.0.1, writes the port it listens on to PORTFILE, and
// copies each connection's bytes to DIR/capture-NNN.part, renamed to
// DIR/capture-NNN.bin once the sender has closed its side. The .part file
// is made as the connection is accepted, so every accepted connection still
// open shows as one (a test compares them with the connections the kernel
// holds, accepted or not, to know that nothing is on its way). With --rate it
// reads at most that many bytes per second, like a printer that prints
// slower than the host sends. It answers nothing; a connection that carried
// nothing but status queries (ZPL "~HS", TSPL ESC ! ?) leaves no capture.
// Beside each capture, capture-NNN.last holds the time its last byte arrived
// (nanoseconds since the epoch), for the benchmarks.
// Runs until killed.
//
//   capture-printer DIR PORTFILE [--rate BYTES_PER_SECOND] [--port PORT]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A listening socket on 127.0.0.1 (ephemeral port when port is 0); -1 on failure.
int listen_loopback(int& port, long rate) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // A slow printer has a small buffer: the host feels it at once.
  int buffer = 32768;
  if (rate > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(port));
  socklen_t length = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// Whether the file holds only status queries and line ends.
bool only_status_queries(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  char bytes[256];
  const size_t n = std::fread(bytes, 1, sizeof bytes, in);
  const bool small = std::fgetc(in) == EOF;
  std::fclose(in);
  if (!small) return false;
  std::string text(bytes, n);
  for (const char* query : {"~HS", "\x1b!?", "\r", "\n"})
    for (size_t at; (at = text.find(query)) != std::string::npos;) text.erase(at, std::strlen(query));
  return text.empty();
}

// Copies one connection to out (stem.part, made when it was accepted) at up
// to rate bytes per second (0: no limit), then publishes it as stem.bin.
void capture(int fd, FILE* out, std::string stem, long rate) {
  const std::string part = stem + ".part";
  char buffer[65536];
  const size_t chunk = rate > 0 ? std::min<size_t>(sizeof buffer, size_t(rate) / 10 + 1) : sizeof buffer;
  ssize_t got;
  long long lastByte = 0;
  while ((got = read(fd, buffer, chunk)) > 0) {
    lastByte = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    if (out != nullptr) {
      std::fwrite(buffer, 1, size_t(got), out);
      std::fflush(out);
    }
    if (rate > 0) std::this_thread::sleep_for(std::chrono::microseconds(got * 1000000L / rate));
  }
  if (out != nullptr) {
    std::fclose(out);
    if (only_status_queries(part)) {
      std::remove(part.c_str());
    } else {
      if (FILE* time = std::fopen((stem + ".last").c_str(), "w")) {
        std::fprintf(time, "%lld\n", lastByte);
        std::fclose(time);
      }
      std::rename(part.c_str(), (stem + ".bin").c_str());
    }
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: capture-printer DIR PORTFILE [--rate BYTES_PER_SECOND] [--port PORT]\n", stderr);
    return 2;
  }
  long rate = 0;
  int port = 0;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rate") == 0) rate = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
  }
  int listener = listen_loopback(port, rate);
  if (listener < 0) {
    std::perror("capture-printer: listen");
    return 1;
  }
  const std::string portFile = argv[2], temp = portFile + ".tmp";
  if (FILE* file = std::fopen(temp.c_str(), "w")) {
    std::fprintf(file, "%d\n", port);
    std::fclose(file);
    std::rename(temp.c_str(), portFile.c_str());
  }
  for (unsigned number = 1;; ++number) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    char stem[64];
    std::snprintf(stem, sizeof stem, "/capture-%03u", number);
    const std::string path = std::string(argv[1]) + stem;
    FILE* out = std::fopen((path + ".part").c_str(), "wb");
    std::thread(capture, fd, out, path, rate).detach();
  }
}
