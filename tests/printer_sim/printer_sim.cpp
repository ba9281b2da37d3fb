// quillon-printer-sim: a simulated label printer on a loopback TCP port,
// speaking port-9100 style. It captures every byte of print data to a file
// and answers ZPL ~HS or TSPL <ESC>!? queries from a state script that the
// test rewrites while it runs. It tells what it is as a printer of --dpi
// (203 when not given): ZPL ~HI with its dots per millimetre (8, 12, 24),
// TSPL ~!T with a model name whose number tells the resolution, as TSC
// names its models (TE200, TE300, TX600).
//
//   quillon-printer-sim --language zpl|tspl --state FILE --capture FILE
//                       --port-file FILE [--log FILE] [--dpi 203|300|600]
//                       [--port PORT] [--stall-after BYTES [--stall-for SECONDS]]
//
// The state file holds lines "STATE [QUERIES]" (ready, paper-out, head-open,
// ribbon-out, paused, jam, under-temperature, over-temperature, printing,
// cover-open, other-error, silent, garbage, half-line): each state answers
// QUERIES queries, the last one (or one without a count) answers from then on.
// A changed file starts again at its first line; write it by rename.
// The port bound (an ephemeral one) is written to the port file once the
// printer listens (--port: that port instead, for a printer that comes back
// at the same address). With --stall-after the printer stops reading once it
// has read that many bytes (over all connections), as a printer that jams
// or pauses: for --stall-for seconds, or for good; its small receive buffer
// makes the host feel it at once. SIGTERM or SIGINT shuts it down cleanly.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim_states.h"
#include "sim_stream.h"

using namespace printer_sim;

namespace {

int g_stopPipe[2] = {-1, -1};  // written by the signal handler to end the loop

struct Options {
  Language language = Language::Zpl;
  std::string statePath, capturePath, portPath, logPath;
  int dpi = 203;
  int port = 0;                // 0: an ephemeral port
  long long stallAfter = -1;   // bytes read before the printer stops reading; -1: never
  int stallSeconds = 0;        // how long it then reads nothing; 0: for good
};

// The identity answers of a printer of each resolution.
struct Identity {
  int dpi;
  const char* hostIdentification;  // ZPL ~HI
  const char* modelName;           // TSPL ~!T
};
const Identity kIdentities[] = {
    {203, "\x02QUILLON SIM,V1.0.0,8,8192KB\x03\r\n", "TE200\r\n"},
    {300, "\x02QUILLON SIM,V1.0.0,12,8192KB\x03\r\n", "TE300\r\n"},
    {600, "\x02QUILLON SIM,V1.0.0,24,8192KB\x03\r\n", "TX600\r\n"},
};

// The identity of a resolution, or null.
const Identity* identity_of(int dpi) {
  for (const Identity& identity : kIdentities)
    if (identity.dpi == dpi) return &identity;
  return nullptr;
}

// One host connection.
struct Connection {
  int fd = -1;
  unsigned number = 0;
  std::unique_ptr<StreamSplitter> splitter;
};

// Owns a file descriptor.
struct Fd {
  int fd = -1;
  explicit Fd(int value) : fd(value) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Closes a stdio stream.
struct FileCloser {
  void operator()(FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Ends the main loop from a signal.
void on_stop_signal(int) {
  const char byte = 1;
  ssize_t ignored = write(g_stopPipe[1], &byte, 1);
  (void)ignored;
}

// Reads the command line; false (with a message) when it is not usable.
bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--language" && (value == "zpl" || value == "tspl")) {
      options.language = value == "zpl" ? Language::Zpl : Language::Tspl;
    } else if (name == "--state") {
      options.statePath = value;
    } else if (name == "--capture") {
      options.capturePath = value;
    } else if (name == "--port-file") {
      options.portPath = value;
    } else if (name == "--log") {
      options.logPath = value;
    } else if (name == "--dpi" && identity_of(std::atoi(value.c_str())) != nullptr) {
      options.dpi = std::atoi(value.c_str());
    } else if (name == "--port" && std::atoi(value.c_str()) > 0 && std::atoi(value.c_str()) < 65536) {
      options.port = std::atoi(value.c_str());
    } else if (name == "--stall-after" && std::atoll(value.c_str()) >= 0) {
      options.stallAfter = std::atoll(value.c_str());
    } else if (name == "--stall-for" && std::atoi(value.c_str()) >= 0) {
      options.stallSeconds = std::atoi(value.c_str());
    } else {
      std::fprintf(stderr, "printer-sim: unknown option or value: %s %s\n", name.c_str(), value.c_str());
      return false;
    }
  }
  if ((argc - 1) % 2 != 0 || options.statePath.empty() || options.capturePath.empty() || options.portPath.empty()) {
    std::fprintf(stderr,
                 "usage: quillon-printer-sim --language zpl|tspl --state FILE --capture FILE --port-file FILE "
                 "[--log FILE] [--dpi 203|300|600] [--port PORT] [--stall-after BYTES [--stall-for SECONDS]]\n");
    return false;
  }
  return true;
}

// The whole state file now ("" when it cannot be read: the printer is ready).
std::string read_state_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes text to path through a temporary file, so readers see all or nothing.
bool write_file_whole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Sends all of bytes; false when the host has gone.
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

// Opens the listening socket on 127.0.0.1 and the port (0: an ephemeral
// one); a printer that stalls gets a small receive buffer.
int listen_on_loopback(unsigned short& port, bool smallBuffer) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int buffer = 32768;
  if (smallBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// The simulated printer: its connections, capture, script and log.
class Printer {
 public:
  Printer(const Options& options, FILE* capture, FILE* log) : options_(options), capture_(capture), log_(log) {}

  // Accepts one waiting connection.
  void accept_from(int listenFd) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    Connection connection;
    connection.fd = fd;
    connection.number = ++opened_;
    connection.splitter = std::make_unique<StreamSplitter>(options_.language);
    note("connection %u opened", connection.number);
    connections_.push_back(std::move(connection));
  }

  // Whether the printer reads nothing now (a stall that has begun and not ended).
  bool stalled() {
    if (options_.stallAfter < 0 || read_ < options_.stallAfter) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!stallBegan_) {
      stallBegan_ = true;
      stallStart_ = now;
      note("stalled after %lld bytes", read_);
    }
    if (options_.stallSeconds == 0 || now - stallStart_ < std::chrono::seconds(options_.stallSeconds)) return true;
    if (options_.stallAfter >= 0) note("reading again after %d s", options_.stallSeconds);
    options_.stallAfter = -1;
    return false;
  }

  // Reads what a connection sent and answers its queries; false when it has closed.
  bool serve(Connection& connection) {
    char buffer[65536];
    size_t room = sizeof buffer;
    if (options_.stallAfter >= 0) room = size_t(std::min<long long>(room, options_.stallAfter - read_));
    if (room == 0) return true;
    const ssize_t n = recv(connection.fd, buffer, room, 0);
    if (n > 0) read_ += n;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
      keep(connection.splitter->leftover());
      note("connection %u closed", connection.number);
      return false;
    }
    std::string data, kinds;
    connection.splitter->take(buffer, size_t(n), data, &kinds);
    keep(data);
    for (char kind : kinds) kind == 'I' ? identify(connection) : answer(connection);
    return true;
  }

  // Closes every connection (at shutdown).
  void close_all() {
    for (Connection& connection : connections_) {
      keep(connection.splitter->leftover());
      close(connection.fd);
    }
    connections_.clear();
  }

  std::vector<Connection>& connections() { return connections_; }

 private:
  // Appends print data to the capture file as it arrives.
  void keep(const std::string& data) {
    if (data.empty()) return;
    std::fwrite(data.data(), 1, data.size(), capture_);
    std::fflush(capture_);
  }

  // Answers one status query from the script.
  void answer(Connection& connection) {
    const SimState state = script_.next(read_state_text(options_.statePath));
    const std::string reply = status_answer(options_.language, state);
    note("connection %u: status query, %zu bytes answered", connection.number, reply.size());
    if (!reply.empty()) send_all(connection.fd, reply);
  }

  // Answers an identity query (~HI or ~!T) as a printer of the chosen resolution.
  void identify(Connection& connection) {
    const Identity& identity = *identity_of(options_.dpi);
    const std::string reply =
        options_.language == Language::Zpl ? identity.hostIdentification : identity.modelName;
    note("connection %u: identity query, %zu bytes answered", connection.number, reply.size());
    send_all(connection.fd, reply);
  }

  // One line in the log, if there is one.
  template <typename... Args>
  void note(const char* format, Args... args) {
    if (log_ == nullptr) return;
    std::fprintf(log_, format, args...);
    std::fputc('\n', log_);
    std::fflush(log_);
  }

  Options options_;  // (a copy: a stall that ends is taken off)
  FILE* capture_;
  FILE* log_;
  StateScript script_;
  std::vector<Connection> connections_;
  unsigned opened_ = 0;
  long long read_ = 0;  // bytes read over all connections
  bool stallBegan_ = false;
  std::chrono::steady_clock::time_point stallStart_;
};

// Serves until a stop signal: accepts, reads and answers on every connection.
void run(Printer& printer, int listenFd) {
  for (;;) {
    std::vector<pollfd> waits{{g_stopPipe[0], POLLIN, 0}, {listenFd, POLLIN, 0}};
    // A stalled printer reads nothing (and looks again every 100 ms).
    const bool stalled = printer.stalled();
    if (!stalled)
      for (const Connection& connection : printer.connections()) waits.push_back({connection.fd, POLLIN, 0});
    if (poll(waits.data(), waits.size(), stalled ? 100 : -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[0].revents != 0) return;
    std::vector<Connection>& connections = printer.connections();
    for (size_t i = waits.size(); i-- > 2;) {
      if (waits[i].revents == 0) continue;
      if (!printer.serve(connections[i - 2])) {
        close(connections[i - 2].fd);
        connections.erase(connections.begin() + long(i - 2));
      }
    }
    if (waits[1].revents & POLLIN) printer.accept_from(listenFd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) return 2;
  if (pipe2(g_stopPipe, O_CLOEXEC) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  FilePtr capture(std::fopen(options.capturePath.c_str(), "ab"));
  FilePtr log(options.logPath.empty() ? nullptr : std::fopen(options.logPath.c_str(), "a"));
  if (!capture) {
    std::fprintf(stderr, "printer-sim: cannot open %s: %s\n", options.capturePath.c_str(), std::strerror(errno));
    return 1;
  }
  unsigned short port = static_cast<unsigned short>(options.port);
  Fd listener(listen_on_loopback(port, options.stallAfter >= 0));
  if (listener.fd < 0 || !write_file_whole(options.portPath, std::to_string(port) + "\n")) {
    std::fprintf(stderr, "printer-sim: cannot listen or write %s: %s\n", options.portPath.c_str(), std::strerror(errno));
    return 1;
  }
  Printer printer(options, capture.get(), log.get());
  run(printer, listener.fd);
  printer.close_all();
  return 0;
}
