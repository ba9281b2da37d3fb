// Deleting a printer whose job is being printed.
//
// PAPPL 1.3.1's Delete-Printer answers successful-ok for a printer that is
// processing a job but only flags it (ipp_delete_printer, system-ipp.c): the
// printer stays listed and printing until the job ends, then the job's own
// thread frees it (finish_job calls papplPrinterDelete) and goes on using
// it: _papplPrinterCheckJobs and papplLogPrinter read the freed printer (and
// the job, freed with it). A printer that never ends its job was never
// deleted at all.
//
// The application defines PAPPL's _papplSystemProcessIPP (bound through
// PAPPL's procedure linkage table, as in access.cpp). For an authorized
// Delete-Printer it first stops the printer's jobs: no job of the printer
// starts any more (job_thread.h), every job is canceled (a job waiting on a
// printer that takes no data ends within a second: jobs/device_watch.h),
// and the request waits, up to 15 s, until no job thread of the printer
// runs. Then PAPPL deletes the printer at once, as an idle one. When the
// job does not end in that time (or the server stops meanwhile) the printer
// is kept and the request fails with server-error-busy and a message.
#pragma once

namespace app {

// True when PAPPL's system operations reach the definition here.
bool printer_delete_installed();

}  // namespace app
