// Raster documents that arrive while the printer is busy are spooled.
//
// PAPPL 1.3.1 prints PWG and Apple raster straight from the client's
// connection, and refuses such a job with server-error-busy while the
// printer has another job: a client that does not retry loses its label.
// The application defines PAPPL's _papplJobCopyDocumentData (as for the
// functions in server/access.cpp): a raster document for a printer that has
// other jobs is written to the spool like any other format and queued; the
// printer's only job is still printed as it arrives, as PAPPL does. A
// spooled raster document is then read by print_spooled_raster, which hands
// its lines to the driver as PAPPL's own raster path would.
#pragma once

#include <pappl/pappl.h>

namespace app {

// True when PAPPL receives documents through the definition here.
bool raster_spool_installed();

// PAPPL MIME filter for a spooled image/pwg-raster or image/urf document.
bool print_spooled_raster(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace app
