// The command line's "status -d NAME": after PAPPL's own line (state and
// reasons keywords), the printer's status in words.
#pragma once

namespace app {

// For "status -d NAME" (or "-dNAME"), asks the running server for the
// printer's status sentence and prints "Printer status: ..."; does nothing
// for other sub-commands or when the server or printer is not there.
void print_status_sentence(int argc, char* argv[]);

}  // namespace app
