// Cancels held back while a job's document is received (job_reception.h).
#include "app/jobs/job_reception.h"

#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

// PAPPL 1.3.1's own functions used here (exported, not declared in its headers).
extern "C" void _papplJobSubmitFile(pappl_job_t* job, const char* filename);
extern "C" void _papplJobProcessRaster(pappl_job_t* job, pappl_client_t* client);
extern "C" void _papplClientFlushDocumentData(pappl_client_t* client);

namespace app {

namespace {

// One job whose document is being received.
struct Reception {
  bool cancelHeld = false;  // a cancel came meanwhile
  bool streaming = false;   // its raster stream is printing: cancels go to PAPPL
};

// The jobs whose documents are being received, and the cancels inside
// PAPPL. The lock is never held while calling PAPPL.
struct Receptions {
  std::mutex lock;
  std::condition_variable cancelDone;          // a cancel inside PAPPL returned
  std::map<pappl_job_t*, Reception> receiving;
  std::map<pappl_job_t*, unsigned> canceling;  // job: cancels inside PAPPL now
};

// The one record, for the server's life (job threads may still cancel at exit).
Receptions& receptions() {
  static Receptions* const instance = new Receptions;
  return *instance;
}

// The raster job whose stream PAPPL prints on this thread, until it opens the stream.
thread_local pappl_job_t* t_rasterJob = nullptr;

using Cancel = void (*)(pappl_job_t*);

// PAPPL's own papplJobCancel.
void cancel_now(pappl_job_t* job) {
  static const Cancel cancel = reinterpret_cast<Cancel>(dlsym(RTLD_NEXT, "papplJobCancel"));
  if (cancel != nullptr) cancel(job);
}

// Takes a cancel held back for a job being received (it stays received:
// later cancels are still held back).
bool take_held_cancel(pappl_job_t* job) {
  Receptions& all = receptions();
  std::lock_guard<std::mutex> hold(all.lock);
  const auto found = all.receiving.find(job);
  if (found == all.receiving.end() || !found->second.cancelHeld) return false;
  found->second.cancelHeld = false;
  return true;
}

}  // namespace

bool job_reception_installed() {
  struct Override {
    const char* name;
    void* ours;
  };
  const Override overrides[] = {{"papplJobCancel", reinterpret_cast<void*>(&papplJobCancel)},
                                {"_papplJobSubmitFile", reinterpret_cast<void*>(&_papplJobSubmitFile)},
                                {"_papplJobProcessRaster", reinterpret_cast<void*>(&_papplJobProcessRaster)}};
  for (const Override& override : overrides) {
    if (dlsym(RTLD_DEFAULT, override.name) != override.ours || dlsym(RTLD_NEXT, override.name) == nullptr) {
      std::fprintf(stderr, "quillon-printer-app: PAPPL's %s is not this application's; refusing to start.\n",
                   override.name);
      return false;
    }
  }
  return true;
}

bool job_has_ended(pappl_job_t* job) { return papplJobGetState(job) >= IPP_JSTATE_CANCELED; }

bool begin_reception(pappl_job_t* job) {
  Receptions& all = receptions();
  {
    std::unique_lock<std::mutex> hold(all.lock);
    // A cancel PAPPL is doing now decides on the job's state unguarded: it
    // ends first, and the state read below is the one it left.
    all.cancelDone.wait(hold, [&] { return all.canceling.count(job) == 0; });
    all.receiving[job] = Reception{};
  }
  return !job_has_ended(job);
}

bool end_reception(pappl_job_t* job) {
  Receptions& all = receptions();
  bool held = false;
  {
    std::lock_guard<std::mutex> hold(all.lock);
    const auto found = all.receiving.find(job);
    if (found == all.receiving.end()) return false;
    held = found->second.cancelHeld;
    all.receiving.erase(found);
  }
  if (!held) return false;
  // Queued (pending, or already processing): PAPPL cancels it properly now.
  if (!job_has_ended(job)) cancel_now(job);
  return true;
}

bool is_receiving(pappl_job_t* job) {
  Receptions& all = receptions();
  std::lock_guard<std::mutex> hold(all.lock);
  return all.receiving.count(job) != 0;
}

void raster_stream_opened() {
  pappl_job_t* const job = t_rasterJob;
  if (job == nullptr) return;
  t_rasterJob = nullptr;
  Receptions& all = receptions();
  bool held = false;
  {
    std::lock_guard<std::mutex> hold(all.lock);
    const auto found = all.receiving.find(job);
    if (found == all.receiving.end()) return;
    held = found->second.cancelHeld;
    found->second.cancelHeld = false;
    found->second.streaming = true;
  }
  // PAPPL has made the job processing: its cancel stops the stream at the next page.
  if (held) cancel_now(job);
}

}  // namespace app

// PAPPL's papplJobCancel, held back while the job's document is received
// (until its raster stream prints).
extern "C" void papplJobCancel(pappl_job_t* job) {
  if (job == nullptr) return;
  app::Receptions& all = app::receptions();
  {
    std::lock_guard<std::mutex> hold(all.lock);
    const auto found = all.receiving.find(job);
    if (found != all.receiving.end() && !found->second.streaming) {
      found->second.cancelHeld = true;
      return;  // (done when the document is queued, by PAPPL's own cancel)
    }
    ++all.canceling[job];
  }
  app::cancel_now(job);
  {
    std::lock_guard<std::mutex> hold(all.lock);
    const auto found = all.canceling.find(job);
    if (found != all.canceling.end() && --found->second == 0) all.canceling.erase(found);
  }
  all.cancelDone.notify_all();
}

// PAPPL's queuing of a received document: a job that has ended, or was
// canceled meanwhile, is not made pending (PAPPL 1.3.1 would make it pending
// among the completed jobs), and its document is removed.
extern "C" void _papplJobSubmitFile(pappl_job_t* job, const char* filename) {
  using Submit = void (*)(pappl_job_t*, const char*);
  static const Submit pappl_submit = reinterpret_cast<Submit>(dlsym(RTLD_NEXT, "_papplJobSubmitFile"));
  const bool received = app::is_receiving(job);  // (the document is in the spool)
  const bool ended = app::job_has_ended(job);
  if (ended || app::take_held_cancel(job)) {
    if (!ended) app::cancel_now(job);  // held, with no file: PAPPL ends it at once
    if (received) unlink(filename);
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Canceled while its document was received: the document is removed.");
    app::end_reception(job);  // (a cancel held back meanwhile: the job has ended)
    return;
  }
  if (pappl_submit != nullptr) pappl_submit(job, filename);
  app::end_reception(job);  // a cancel held back meanwhile is done on the pending job
}

// PAPPL's printing of a raster stream as it arrives: a job canceled before
// its stream prints is canceled now and its stream dropped; cancels are
// held back until PAPPL has made the job processing (it opens the stream:
// raster_stream_opened).
extern "C" void _papplJobProcessRaster(pappl_job_t* job, pappl_client_t* client) {
  using Process = void (*)(pappl_job_t*, pappl_client_t*);
  static const Process pappl_process = reinterpret_cast<Process>(dlsym(RTLD_NEXT, "_papplJobProcessRaster"));
  if (app::take_held_cancel(job)) {
    app::cancel_now(job);  // pending, not yet started: PAPPL ends it at once
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Canceled before its raster was printed: the document is dropped.");
    _papplClientFlushDocumentData(client);
    app::end_reception(job);
    return;
  }
  app::t_rasterJob = job;
  if (pappl_process != nullptr) pappl_process(job, client);
  app::t_rasterJob = nullptr;
  app::end_reception(job);
}
