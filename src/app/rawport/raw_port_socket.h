// The raw ports' sockets, and what the listener shares with the setting's
// checks.
#pragma once

#include <pappl/pappl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace app {

// Owns a file descriptor.
struct Fd {
  int fd = -1;
  explicit Fd(int value = -1) : fd(value) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd >= 0) close(fd);
      fd = other.fd;
      other.fd = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Non-blocking listening sockets for the port on the addresses of hostname
// (empty: every IPv4 and IPv6 address); none, with the reason in error,
// when the port cannot be bound on one of them.
std::vector<Fd> listen_on_port(const std::string& hostname, int port, std::string& error);

// The port the listener has bound for a printer (0 when none).
int bound_port(int printerId);

// A printer's raw port setting (0 when none). A PAPPL call: no lock of ours held.
int raw_port_setting(pappl_printer_t* printer);

// The addresses the raw ports listen on (empty: all).
const std::string& raw_port_hostname();

}  // namespace app
