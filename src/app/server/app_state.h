// The server's state file: printers, their settings and defaults, kept
// across restarts.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

// The user's configuration directory ($XDG_CONFIG_HOME, or ~/.config,
// created 0700); empty when neither variable is set.
std::string config_directory();

// Where the state is kept: /var/lib for root, else the user's configuration
// directory; empty when there is none (never a guessable temporary path).
std::string state_file_path();

// Loads the state (when there is one) and saves it (mode 0600) after every
// change; false, with a message, when there is nowhere to keep it.
bool keep_state(pappl_system_t* system);

// Writes the state here and now (for a stop that does not wait for PAPPL's
// main loop to end: server_stop.h); false when it could not be written.
bool save_state_now(pappl_system_t* system);

}  // namespace app
