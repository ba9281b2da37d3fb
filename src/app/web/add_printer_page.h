// The web interface's "Add Printer" page, safe without a DNS-SD daemon.
#pragma once

#include <pappl/pappl.h>

namespace app {

// Registers our /addprinter before PAPPL registers its own (the first one
// registered serves the path).
void add_printer_page(pappl_system_t* system);

}  // namespace app
