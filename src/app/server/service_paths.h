// Where the system service and the command line meet: the service's user,
// socket and port, which server a sub-command talks to, and the checks made
// before PAPPL's main loop runs.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

// The system user the packaged service runs as.
extern const char* const kServiceUser;
// The service's runtime directory (systemd's RuntimeDirectory=) and the
// socket in it where root's and the service user's commands find the server.
extern const char* const kServiceDirectory;
extern const char* const kServiceSocket;
// The service's TCP port for IPP and the web interface.
constexpr int kServicePort = 8631;

// Runs before PAPPL's main loop: points PAPPL at the service socket, refuses
// a second server on a socket that answers, and refuses a sub-command that
// finds no server (PAPPL would silently start a private one). Returns -1 to
// go on, else the exit status (the reason is printed).
int prepare_command(int argc, char* argv[]);

// The socket the command line talks to: the user's own server when one
// answers, else the service's (PAPPL's own choice, in the same order).
std::string command_socket();

// For the "server" sub-command: listens on the service socket too when run
// as the service user; false when that fails.
bool add_service_listener(pappl_system_t* system);

// Listens for IPP on the named host, or (null or "*") on every IPv4 and IPv6
// address; false when nothing listens.
bool add_network_listeners(pappl_system_t* system, const char* hostname);

}  // namespace app
