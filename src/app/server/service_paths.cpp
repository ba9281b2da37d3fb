// Where the system service and the command line meet: the service's user,
// socket and port, which server a sub-command talks to, and the checks made
// before PAPPL's main loop runs.
//
// PAPPL 1.3.1's main loop finds its server by user id alone: a user's own
// server answers on $TMPDIR/NAME<uid>.sock, root's on /run/NAME.sock, and a
// sub-command that reaches neither silently starts a private server (which
// then keeps the printers it is given, unseen by any running service). A
// second server started on the same socket removes the first one's socket
// file and takes its place. The service runs as its own user with a private
// /tmp, so PAPPL's choice would hide it from root; the code here gives root
// and the service user one socket in the service's runtime directory,
// refuses the private server and refuses the second server.
#include "app/server/service_paths.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/server/app_system.h"
#include "app/server/setting_check.h"

namespace app {

const char* const kServiceUser = "quillon-printer-app";
const char* const kServiceDirectory = "/run/quillon-printer-app";
const char* const kServiceSocket = "/run/quillon-printer-app/quillon-printer-app.sock";

namespace {

// A file descriptor closed when it goes out of scope.
struct OwnedFd {
  int fd;
  explicit OwnedFd(int value) : fd(value) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd >= 0) close(fd);
  }
};

// What a connection attempt to a server's socket finds.
enum class Probe { kAnswers, kAbsent, kDenied };

// Whether some process listens on a Unix socket bound to path, from the
// kernel's table (/proc/net/unix: "Num RefCount Protocol Flags Type St
// Inode Path", Flags 00010000 for a listening socket), readable by anyone;
// true when the table cannot be read.
bool listening_somewhere(const std::string& path) {
  FILE* table = std::fopen("/proc/net/unix", "re");
  if (table == nullptr) return true;
  bool found = false;
  char line[4096];
  while (!found && std::fgets(line, sizeof line, table) != nullptr) {
    unsigned long flags = 0;
    int pathAt = 0;
    if (std::sscanf(line, "%*s %*s %*s %lx %*s %*s %*s %n", &flags, &pathAt) < 1 || pathAt == 0) continue;
    std::string bound(line + pathAt);
    while (!bound.empty() && (bound.back() == '\n' || bound.back() == ' ')) bound.pop_back();
    found = (flags & 0x10000) != 0 && bound == path;
  }
  std::fclose(table);
  return found;
}

// Whether a server listens on the socket at path (a connection is made and
// closed at once; a full backlog still means a server is there).
Probe probe_socket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return Probe::kAbsent;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  OwnedFd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (sock.fd < 0) return Probe::kAbsent;
  if (connect(sock.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return Probe::kAnswers;
  if (errno == EAGAIN || errno == EINPROGRESS) return Probe::kAnswers;
  // A directory this user may not enter: a server may be inside, or only
  // the directory left behind by one that has ended.
  if (errno == EACCES || errno == EPERM) return listening_somewhere(path) ? Probe::kDenied : Probe::kAbsent;
  return Probe::kAbsent;
}

// Whether this process runs as the service's user.
bool is_service_user() {
  const passwd* user = getpwnam(kServiceUser);
  return user != nullptr && user->pw_uid == getuid();
}

// Whether the package's systemd unit is on this machine.
bool service_installed() {
  static const char* const kUnitDirectories[] = {"/etc/systemd/system", "/lib/systemd/system",
                                                 "/usr/lib/systemd/system"};
  for (const char* directory : kUnitDirectories) {
    const std::string unit = std::string(directory) + "/" + kAppName + ".service";
    if (access(unit.c_str(), F_OK) == 0) return true;
  }
  return false;
}

// The socket of a server run by this (non-root) user, where PAPPL puts it.
std::string own_socket() {
  return std::string(papplGetTempDir()) + "/" + kAppName + std::to_string(getuid()) + ".sock";
}

// The sockets the command line tries, in PAPPL's order: the user's own
// server, then the system's (the service, or a server run by root).
std::vector<std::string> command_sockets() {
  if (getuid() == 0) return {kServiceSocket};
  return {own_socket(), kServiceSocket};
}

// The sockets a "server" run by this user answers on.
std::vector<std::string> server_sockets() {
  if (getuid() == 0) return {kServiceSocket};
  if (is_service_user()) return {kServiceSocket, own_socket()};
  return {own_socket()};
}

// The sub-commands of PAPPL 1.3.1's main loop, and those that talk to a server.
struct SubCommand {
  const char* name;
  bool connects;
};
constexpr SubCommand kSubCommands[] = {
    {"add", true},      {"autoadd", true}, {"cancel", true},   {"default", true},  {"delete", true},
    {"devices", false}, {"drivers", false}, {"jobs", true},    {"modify", true},   {"options", true},
    {"pause", true},    {"printers", true}, {"resume", true},  {"server", false},  {"shutdown", true},
    {"status", true},   {"submit", true}};

// The command line as PAPPL reads it: the sub-command ("submit" when none),
// whether a printer URI (-u) takes the place of the local server, and
// whether only help or the version is asked for.
struct Command {
  const SubCommand* subCommand = nullptr;
  bool namesUri = false;
  bool helpOnly = false;
};

// Reads argv with PAPPL's rules: one-letter options, those in "dhjmnotuv"
// followed by a value, "--" followed by a file name.
Command read_command(int argc, char* argv[]) {
  Command command;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0) {
      command.helpOnly = true;
    } else if (std::strcmp(arg, "--") == 0) {
      ++i;
    } else if (arg[0] == '-' && arg[1] != '\0' && arg[1] != '-') {
      if (arg[1] == 'u') command.namesUri = true;
      if (std::strchr("dhjmnotuv", arg[1]) != nullptr) ++i;
    } else {
      for (const SubCommand& known : kSubCommands)
        if (std::strcmp(arg, known.name) == 0) command.subCommand = &known;
    }
  }
  if (command.subCommand == nullptr) command.subCommand = &kSubCommands[sizeof kSubCommands / sizeof *kSubCommands - 1];
  return command;
}

// A "server" refuses to start where one already answers (PAPPL would take
// its socket over); root's server makes the service's runtime directory
// when systemd has not.
int check_server_start() {
  for (const std::string& path : server_sockets()) {
    if (probe_socket(path) != Probe::kAnswers) continue;
    std::fprintf(stderr, "%s: a server is already running on %s; stop it first (%s).\n", kAppName, path.c_str(),
                 service_installed() ? "systemctl stop quillon-printer-app" : "quillon-printer-app shutdown");
    return 1;
  }
  if (getuid() == 0 && mkdir(kServiceDirectory, 0750) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "%s: cannot make %s: %s\n", kAppName, kServiceDirectory, std::strerror(errno));
    return 1;
  }
  return -1;
}

// A sub-command goes on only when a server answers; it never starts one.
int check_server_running() {
  bool denied = false;
  for (const std::string& path : command_sockets()) {
    const Probe probe = probe_socket(path);
    if (probe == Probe::kAnswers) return -1;
    denied = denied || probe == Probe::kDenied;
  }
  if (denied)
    std::fprintf(stderr, "%s: only root and the user %s may use the service's socket %s; run the command with sudo.\n",
                 kAppName, kServiceUser, kServiceSocket);
  else if (service_installed())
    std::fprintf(stderr, "%s: the service is not running; start it with systemctl start quillon-printer-app\n",
                 kAppName);
  else
    std::fprintf(stderr, "%s: no server is running; start one with \"quillon-printer-app server\"\n", kAppName);
  return 1;
}

}  // namespace

int prepare_command(int argc, char* argv[]) {
  // PAPPL 1.3.1 takes root's socket directory from SNAP_COMMON when it is
  // set (for snaps), else /run: this puts root's socket in the service's
  // runtime directory, for the "server" sub-command and the others alike.
  setenv("SNAP_COMMON", kServiceDirectory, 1);
  const Command command = read_command(argc, argv);
  if (command.helpOnly) return -1;
  if (std::strcmp(command.subCommand->name, "server") == 0) return check_server_start();
  if (!command.subCommand->connects || command.namesUri) return -1;
  if (const int refused = check_server_running(); refused >= 0) return refused;
  // PAPPL's "modify" drops settings it cannot send without a word.
  if (std::strcmp(command.subCommand->name, "modify") == 0) return check_modify_settings(argc, argv, command_socket());
  return -1;
}

std::string command_socket() {
  const std::vector<std::string> sockets = command_sockets();
  for (const std::string& path : sockets)
    if (probe_socket(path) == Probe::kAnswers) return path;
  return sockets.front();
}

bool add_service_listener(pappl_system_t* system) {
  if (!is_service_user()) return true;
  if (papplSystemAddListeners(system, kServiceSocket)) return true;
  std::fprintf(stderr, "%s: Unable to listen on %s.\n", kAppName, kServiceSocket);
  return false;
}

bool add_network_listeners(pappl_system_t* system, const char* hostname) {
  if (hostname != nullptr && *hostname != '\0' && std::strcmp(hostname, "*") != 0)
    return papplSystemAddListeners(system, hostname);
  // PAPPL 1.3.1, asked for every address with a fixed port, tries IPv6 only
  // when IPv4 fails: both are asked for here, one after the other.
  const bool ipv4 = papplSystemAddListeners(system, "0.0.0.0");
  const bool ipv6 = papplSystemAddListeners(system, "[::]");
  return ipv4 || ipv6;
}

}  // namespace app
