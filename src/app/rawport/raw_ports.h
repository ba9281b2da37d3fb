// Each printer's raw TCP port ("quillon-raw-port"): warehouse, ERP and
// label-design systems open a connection and write ZPL or TSPL, as to a
// printer's port 9100. Each connection becomes one job of the printer.
//
// PAPPL 1.3.1 has a raw listener of its own (server-options=raw-socket): it
// listens on every address whatever listen-hostname says, on 9099 + the
// printer's id, takes the data and never prints it (fixed upstream in
// 1.4.6). It stays off (app_system.cpp ignores raw-socket); these ports are
// the application's own.
//
// Threads: one listener thread for every port and connection (poll(2); no
// PAPPL call, so that a printer's lock held by a job opening its device
// stalls no port), and one worker thread that makes the PAPPL calls: it reads
// the printers' settings and submits each received document as a job. No
// lock of ours is held while calling PAPPL.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

// The server options "raw-port-timeout" (seconds a connection may stay
// silent, 30 by default) and "raw-port-max-mb" (the largest stream, 64 MB by
// default); false with the option's name in bad when a value is not usable.
bool set_raw_port_options(int numOptions, cups_option_t* options, const char*& bad);

// Once PAPPL's main loop runs, starts
// the raw ports on the addresses the server listens on (listenHostname:
// null or "*" for all) of the printers that have one.
void start_raw_ports(pappl_system_t* system, const std::string& spoolDirectory, const char* listenHostname);

// A printer was added or deleted or its raw port setting changed: the ports
// are brought in line (on the worker thread). Never waits.
void raw_ports_changed();

// Why a printer may not take the port ("" when it may): not a TCP port, the
// server's own port, another printer's, or one that cannot be bound.
// Called by client threads; makes PAPPL calls with no lock of ours held.
std::string raw_port_refusal(pappl_printer_t* printer, long port);

// Whether the setting's checks replaced PAPPL's setters (raw_port_setting.cpp).
bool raw_port_hooks_installed();

}  // namespace app
