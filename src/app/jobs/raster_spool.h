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
//
// A streamed job that the server's stop catches before it sent anything is
// kept for the next start like a spooled one (job_requeue.h). PAPPL has
// read the start of the stream by then (through cupsRasterOpenIO: the sync
// word and the first page header), so the application defines libcups'
// cupsRasterOpenIO too: for the stream PAPPL reads in
// _papplJobCopyDocumentData, the bytes read are copied aside, and the whole
// document can be written to the spool: that start, then the rest of the
// client's request.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

// True when PAPPL receives documents, and reads raster, through the definitions here.
bool raster_spool_installed();

// For a raster job PAPPL streams on this thread: the whole document, written
// to a new file in the spool (its path), or empty when it cannot be.
std::string spool_streamed_raster(pappl_job_t* job);

// PAPPL MIME filter for a spooled image/pwg-raster or image/urf document.
bool print_spooled_raster(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace app
