// ZPL documents drawn by the interpreter and printed as pictures through the
// printer's own writer: ZPL for a TSPL printer, and ZPL written for another
// resolution than the printer's (the quillon-zpl-made-for setting).
#pragma once

#include <pappl/pappl.h>

#include "app/drivers/label_language.h"

namespace app {

// The largest ZPL document drawn: 2,000 carrier labels of 4 KB, or 80 with a
// 100 KB graphic each. The interpreter holds every command of the document
// while it draws, up to about 30 bytes for each byte of a document of
// nothing but commands (250 MB for 8 MB), so larger batches are refused.
constexpr size_t kMaxDrawnZplBytes = size_t{8} << 20;

// The printer's quillon-zpl-made-for setting in dots per inch; 0 for "printer".
int printer_zpl_made_for(pappl_printer_t* printer);

// Whether a ZPL document is drawn for a printer of the language with that
// setting (a TSPL printer always; a ZPL printer when the ZPL is written for
// another resolution) rather than passed through as it is.
bool zpl_is_drawn(const LabelLanguage& language, int madeForDpi);

// Whether the job is a ZPL document the printer draws (for print_raw_file).
bool job_zpl_is_drawn(pappl_job_t* job);

// Draws every label of the job's ZPL document at the printer's resolution,
// on the job's media, and prints each through the printer's writer: the
// quantity of ^PQ (each serial copy drawn on its own) times the job's
// copies. Counts the labels printed as the job's impressions. False with
// the reason and message set when nothing could be printed or sending failed.
bool print_zpl_drawn(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// PAPPL's MIME filter for ZPL (application/x-zpl, application/vnd.zebra-zpl)
// to the printer's format: drawn when the printer draws it, else passed
// through as a raw ZPL document is. A job of the raw port path submitted as
// application/x-zpl to a TSPL printer reaches it.
bool print_zpl_document(pappl_job_t* job, pappl_device_t* device, void* data);

// Registers print_zpl_document: application/x-zpl to the TSPL printers'
// format, application/vnd.zebra-zpl to every printer's.
void add_zpl_filters(pappl_system_t* system);

}  // namespace app
