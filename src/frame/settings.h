// Job settings: built-in defaults, PPD defaults and job options.
#pragma once

#include <cups/cups.h>

#include "frame/print_doc.h"
#include "frame/profile.h"

// Fills doc from the command line, the built-in defaults, the PPD defaults
// and the job options, each layer overriding the one before.
void set_pstops_options(print_doc& doc, char* argv[], int count, cups_option_t* options,
                        const FilterProfile& profile);

// Sets the built-in defaults of both filters (60 x 40 mm, speed 4,
// darkness 7, print mode 5, raw bitmaps); other fields stay as they are.
void set_builtin_defaults(print_doc& doc);

// Reads the PPD named by the "PPD" environment variable into doc.
void set_pstops_with_ppd(print_doc& doc, const FilterProfile& profile);

// Sets pageWidth and pageHeight from the first size of the table named
// name; returns false (size unchanged) when the table has no such name.
bool apply_named_size(print_doc& doc, const char* name, const FilterProfile& profile);

// Converts a setting's text as reading says.
int16_t read_setting(const char* text, ValueReading reading);
