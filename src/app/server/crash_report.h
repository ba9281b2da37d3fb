// A report in the server's log when the server dies of a fault.
//
// A service left running for months that dies leaves the journal a line and
// a backtrace (addresses relative to each object: addr2line -e OBJECT
// resolves them), and then dies of the same signal, so that systemd's
// Restart= and core dumps see the real cause.
#pragma once

namespace app {

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (not
// under a sanitizer, which reports these itself).
void report_crashes();

}  // namespace app
