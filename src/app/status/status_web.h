// The printer's status in words on the web interface: a button on the
// printer's page that reads the status ("Out of labels") and leads to a page
// telling what it means, plus the same sentence as plain text for the
// command line.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

// Adds the status page, its plain-text form, and the button. PAPPL removes
// them with the printer (they are the printer's resources).
void add_status_pages(pappl_printer_t* printer);

// Relabels the button when the sentence changes.
void show_status_sentence(pappl_printer_t* printer, const std::string& before, const std::string& now);

// The plain-text page's leaf under the printer's path.
extern const char* const kStatusTextLeaf;

}  // namespace app
