// The printer application's system: server options, drivers, filters, pages.
#pragma once

#include <pappl/pappl.h>

namespace app {

// The name the application goes by: state file, spool and socket names.
extern const char* const kAppName;

// papplMainloop's system callback: creates the system from the "server"
// sub-command's options (server-port, listen-hostname, spool-directory,
// log-file, log-level, server-hostname, admin-group, auth-service,
// server-options).
pappl_system_t* create_system(int numOptions, cups_option_t* options, void* data);

}  // namespace app
