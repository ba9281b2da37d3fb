// Each printer's status, asked in the background (one poller thread for all
// printers) and kept for everyone who needs it: IPP requests, the web
// interface and the command line read what is kept and never wait on the
// printer.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "app/status/printer_status.h"

namespace app {

// Starts asking a new printer of one of our drivers for its status.
void start_status_watch(pappl_printer_t* printer, StatusLanguage language);

// Stops asking (before PAPPL frees the printer). Safe under PAPPL's system
// lock: it waits for no query or device, only for a PAPPL call of the poller
// about this printer to return.
void stop_status_watch(pappl_printer_t* printer);

// The driver's status callback: puts the kept status into the printer's
// reasons. Never talks to the printer.
bool apply_kept_status(pappl_printer_t* printer);

// The kept status of a printer (unknown for printers not watched).
PrinterStatus kept_status(pappl_printer_t* printer);

// Before a job sends anything: while the printer reports a fault that stops
// printing, the job waits (asking again every few seconds, showing why);
// true once it can print, false when the job was canceled or the server
// stops meanwhile.
bool wait_for_printable(pappl_job_t* job, pappl_device_t* device);

}  // namespace app
