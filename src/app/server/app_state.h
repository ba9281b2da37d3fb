// The server's state file: printers, their settings and defaults, kept
// across restarts.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

// Where the state is kept: /var/lib for root, else the user's configuration
// directory ($XDG_CONFIG_HOME, or ~/.config), else the temporary directory.
std::string state_file_path();

// Loads the state (when there is one) and saves it after every change.
void keep_state(pappl_system_t* system);

}  // namespace app
