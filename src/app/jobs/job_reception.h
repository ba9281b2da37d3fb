// A job canceled while its document is received stays canceled.
//
// PAPPL 1.3.1 lets a Cancel-Job that comes while a job's document is still
// being received end the job at once: papplJobCancel finds the job held
// with no open spool file (before PAPPL has opened it, and throughout the
// application's own spooling of raster: raster_spool.h), marks it canceled
// and moves it to the printer's completed jobs, and nothing tells the
// reception. The reception goes on: _papplJobSubmitFile makes the job
// pending again with its document in the spool (among the completed jobs,
// so it shows "pending" forever, is saved as pending and prints after a
// restart), and _papplJobCopyDocumentData sets a raster job pending and
// prints it as it arrives.
//
// The application defines papplJobCancel, _papplJobSubmitFile and
// _papplJobProcessRaster (as for the functions in server/access.cpp) around
// PAPPL's own:
// - while a job's document is received (begin_reception to end_reception),
//   a cancel of that job is held back, and done once the document is queued
//   (PAPPL then cancels a pending job properly and removes its document),
//   before a raster stream starts (the stream is read and dropped), or as
//   PAPPL opens the stream of a job it has made processing (the stream stops
//   at the next page, as any cancel of a printing job);
// - a job that ended before its document came (canceled between its
//   creation and the reception) is not queued again, and the document
//   received for it is removed.
// PAPPL 1.3.1's papplPrinterCancelAllJobs (Cancel-Jobs, Cancel-My-Jobs, a
// printer deleted) cancels jobs itself, not through papplJobCancel: such a
// cancel is not held back, but a job it ended is still never queued again.
#pragma once

#include <pappl/pappl.h>

namespace app {

// True when PAPPL cancels jobs, queues documents and streams raster
// through the definitions here.
bool job_reception_installed();

// The job's document is being received from now on; false when the job has
// ended already (nothing is to be queued for it). Waits for a cancel of the
// job that PAPPL is doing now.
bool begin_reception(pappl_job_t* job);

// The job's document is queued, streamed or refused: a cancel held back
// meanwhile is done now; true when there was one. Nothing for a job not
// being received.
bool end_reception(pappl_job_t* job);

// Whether the job's document is being received.
bool is_receiving(pappl_job_t* job);

// PAPPL opens the raster stream of the job it prints on this thread (it
// has made the job processing): a cancel held back is done now, later ones
// go to PAPPL at once.
void raster_stream_opened();

// Whether the job has ended (canceled, aborted or completed).
bool job_has_ended(pappl_job_t* job);

}  // namespace app
