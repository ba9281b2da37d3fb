// The printer application's system: server options, drivers, filters, pages.
#pragma once

#include <pappl/pappl.h>

namespace app {

// The name the application goes by: state file, spool and socket names.
extern const char* const kAppName;

// What the system is made for: the server sub-command, or another one
// (drivers, ...) that makes a system only to ask it.
struct SystemRole {
  bool server;
};

// papplMainloop's system callback (data: a SystemRole): creates the system from the "server"
// sub-command's options (server-port, listen-hostname, spool-directory,
// log-file, log-level, server-hostname, admin-group, auth-service,
// server-options, file-directory).
pappl_system_t* create_system(int numOptions, cups_option_t* options, void* data);

}  // namespace app
