// The "modify" sub-command's settings checked against what the printer
// offers before PAPPL's main loop sends them.
#pragma once

#include <string>

namespace app {

// For "modify -d NAME -o SETTING=VALUE ...": asks the server on the socket
// for the printer's attributes and refuses (exit status 1, the setting named
// on stderr) a setting the printer does not have or a value it does not
// support. Returns -1 to go on (also when the printer cannot be asked: PAPPL
// then reports that itself).
int check_modify_settings(int argc, char* argv[], const std::string& socketPath);

}  // namespace app
