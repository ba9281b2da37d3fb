// Whether PAPPL may rotate the server's log, and a log it must leave alone.
//
// PAPPL 1.3.1 rotates its log once the file passes the system's maximum log
// size (1 MB unless set): write_log (log.c) takes its log mutex, renames the
// file to FILE.O and reopens FILE, and the reopening logs a line of its own,
// which re-enters write_log. When the log is still past the size after that
// (standard error in a file: "-" cannot be renamed; a file in a directory
// the server may not write; a log PAPPL could not open and replaced by
// standard error), the thread waits for the mutex it holds, and every thread
// that logs (the main loop, clients, jobs) waits behind it: the server stops
// answering for good. Such a log is kept with a size limit of 0 (no
// rotation) before PAPPL writes its first line.
#pragma once

#include <pappl/pappl.h>

namespace app {

// Whether PAPPL can rotate the log the log-file option names (null: PAPPL's
// default file in its temporary directory; "-": standard error; "syslog").
bool log_rotation_possible(const char* logFile);

// Turns rotation off (a size limit of 0) on a system created with the log
// level FATAL, so that no line was written yet, then sets the log level and
// logs why.
void keep_log_unrotated(pappl_system_t* system, pappl_loglevel_t level);

}  // namespace app
