// The raw ports' listening sockets, on the addresses the server listens on.
#include "app/rawport/raw_port_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cups/cups.h>

#include <cerrno>
#include <cstring>

namespace app {

namespace {

constexpr int kBacklog = 128;

// One listening socket on address; 0, or the errno (its text in error).
int listen_at(const sockaddr* address, socklen_t length, std::vector<Fd>& sockets, std::string& error) {
  Fd socket(::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.fd < 0) {
    error = std::strerror(errno);
    return errno;
  }
  const int on = 1;
  setsockopt(socket.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // (IPv6 for IPv6 only: the IPv4 socket of "every address" is its own.)
  if (address->sa_family == AF_INET6) setsockopt(socket.fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (bind(socket.fd, address, length) != 0 || listen(socket.fd, kBacklog) != 0) {
    const int code = errno;
    error = std::strerror(code);
    return code;
  }
  sockets.push_back(std::move(socket));
  return 0;
}

// Every IPv4 and IPv6 address; IPv6 may be missing on this machine.
std::vector<Fd> listen_everywhere(int port, std::string& error) {
  std::vector<Fd> sockets;
  sockaddr_in any4{};
  any4.sin_family = AF_INET;
  any4.sin_port = htons(uint16_t(port));
  any4.sin_addr.s_addr = htonl(INADDR_ANY);
  if (listen_at(reinterpret_cast<sockaddr*>(&any4), sizeof any4, sockets, error) != 0) return {};
  sockaddr_in6 any6{};
  any6.sin6_family = AF_INET6;
  any6.sin6_port = htons(uint16_t(port));
  any6.sin6_addr = in6addr_any;
  const int code = listen_at(reinterpret_cast<sockaddr*>(&any6), sizeof any6, sockets, error);
  if (code != 0 && code != EAFNOSUPPORT && code != EADDRNOTAVAIL) return {};
  return sockets;
}

}  // namespace

std::vector<Fd> listen_on_port(const std::string& hostname, int port, std::string& error) {
  if (hostname.empty()) return listen_everywhere(port, error);
  const std::string service = std::to_string(port);
  http_addrlist_t* addresses = httpAddrGetList(hostname.c_str(), AF_UNSPEC, service.c_str());
  if (addresses == nullptr) {
    error = "the listen address " + hostname + " is not known";
    return {};
  }
  std::vector<Fd> sockets;
  bool all = true;
  for (http_addrlist_t* at = addresses; at != nullptr && all; at = at->next)
    all = listen_at(reinterpret_cast<const sockaddr*>(&at->addr), socklen_t(httpAddrLength(&at->addr)), sockets,
                    error) == 0;
  httpAddrFreeList(addresses);
  if (!all) return {};
  return sockets;
}

}  // namespace app
