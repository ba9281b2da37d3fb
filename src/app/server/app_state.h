// The server's state file: printers, their settings and defaults, kept
// across restarts.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

// The user's configuration directory ($XDG_CONFIG_HOME, or ~/.config);
// empty when neither variable is set.
std::string config_directory();

// Where the state is kept: /var/lib for root, else the user's configuration
// directory; empty when there is none (never a guessable temporary path).
std::string state_file_path();

// For the server, before its system is made: makes the state's folder
// (0700, with its missing parents) and the spool folder when they are
// missing, and checks that the state can be written there and read back.
// False, with a message naming the folder, when the server cannot keep its
// state (it must not start: whatever it is given would be lost).
bool prepare_server_folders(const std::string& spool);

// Loads the state (when there is one) and saves it (mode 0600) after every
// change; a save that fails is an error in the log and a "Settings not
// saved" link on the web interface's pages until a save works again.
// False when there is nowhere to keep it.
bool keep_state(pappl_system_t* system);

// Writes the state here and now (for a stop that does not wait for PAPPL's
// main loop to end: server_stop.h); false when it could not be written.
bool save_state_now(pappl_system_t* system);

}  // namespace app
