// PAPPL's raster callbacks: PWG and Apple raster, PNG and JPEG jobs.
//
// PAPPL 1.3.1 hands every line of every page to these callbacks. Two of its
// habits are undone here:
//  - for PNG and JPEG it repeats the image once per copy; the label already
//    carries the quantity (^PQ, PRINT 1,n), so only the first is sent;
//  - for a 1-bit (black_1) PWG raster it keeps its own 8-bit page header and
//    passes the client's 1-bit lines unchanged; such a page is recognised by
//    its header being exactly the one PAPPL makes for the job.
#include "app/jobs/raster_driver.h"

#include <cstring>
#include <memory>

#include "app/jobs/job_start.h"
#include "app/jobs/label_job.h"

namespace app {

namespace {

// The raster job's state, beside the LabelJob.
struct RasterJob {
  RasterJob(std::unique_ptr<JobClaim> claim, std::unique_ptr<LabelJob> labels)
      : claim(std::move(claim)), labels(std::move(labels)) {}
  std::unique_ptr<JobClaim> claim;  // released last
  std::unique_ptr<LabelJob> labels;
  bool imageRepeats = false;  // PAPPL sends the one image once per copy
  bool skipPage = false;      // this page is such a repeat
  bool clientBitmap = false;  // lines are the client's 1-bit samples
  bool blackIsHigh = false;   // 8-bit lines with 255 black (black_8)
  bool duplicate = false;     // another thread printed this job: send nothing
};

RasterJob* raster_job(pappl_job_t* job) { return static_cast<RasterJob*>(papplJobGetData(job)); }

bool is_format(pappl_job_t* job, const char* format) { return std::strcmp(papplJobGetFormat(job), format) == 0; }

// True when PAPPL kept its own header for the page: the client's page was
// not 8-bit, so the lines are 1-bit.
bool header_is_pappl_own(pappl_job_t* job, const pappl_pr_options_t& options) {
  pappl_pr_options_t* own = papplJobCreatePrintOptions(job, unsigned(papplJobGetImpressions(job)), false);
  if (own == nullptr) return false;
  const bool same = std::memcmp(&own->header, &options.header, sizeof options.header) == 0;
  papplJobDeletePrintOptions(own);
  return same;
}

}  // namespace

// Starts the job (language, claim, printer ready) and resolves its settings.
bool raster_start_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  JobStart start = start_job_output(job, device);
  const bool duplicate = start.result == JobStartResult::kAlreadyPrinted;
  if (start.result != JobStartResult::kPrint && !duplicate) return false;
  const print_doc doc = resolve_job_settings(*start.language, job_choices(job, *options));
  auto labels = std::make_unique<LabelJob>(*start.language, doc, device, papplPrinterGetID(papplJobGetPrinter(job)));
  auto state = new RasterJob(std::move(start.claim), std::move(labels));
  state->imageRepeats = is_format(job, "image/png") || is_format(job, "image/jpeg");
  state->duplicate = duplicate;
  papplJobSetData(job, state);
  return true;
}

// Sizes the page from its header; marks repeated images to be skipped.
bool raster_start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  RasterJob* state = raster_job(job);
  if (state == nullptr) return false;
  state->skipPage = state->duplicate || (state->imageRepeats && state->labels->labelsWritten > 0);
  if (state->skipPage) return true;
  const cups_page_header2_t& header = options->header;
  state->clientBitmap = is_format(job, "image/pwg-raster") && header_is_pappl_own(job, *options);
  state->blackIsHigh = !state->clientBitmap && header.cupsColorSpace == CUPS_CSPACE_K;
  if (header.cupsBitsPerPixel != 8) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Unsupported raster of %u bits per pixel.", header.cupsBitsPerPixel);
    return false;
  }
  return start_label_page(job, *state->labels, header);
}

// Copies one line into the page.
bool raster_write_line(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned y,
                       const unsigned char* line) {
  RasterJob* state = raster_job(job);
  if (state == nullptr) return false;
  if (state->skipPage) return true;
  GrayPage& page = state->labels->page;
  if (state->clientBitmap)
    page.put_bitmap_row(y, line, options->header.cupsWidth);
  else
    page.put_gray_row(y, line, options->header.cupsWidth, state->blackIsHigh);
  return true;
}

// Sends the page as one label, unless it is a repeat or the job was canceled.
bool raster_end_page(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
  RasterJob* state = raster_job(job);
  if (state == nullptr) return false;
  if (state->skipPage) return true;
  return finish_label_page(job, *state->labels);
}

// Frees the job's state; the job fails when a label could not be sent.
bool raster_end_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  std::unique_ptr<RasterJob> state(raster_job(job));
  papplJobSetData(job, nullptr);
  return state != nullptr && !state->labels->sink.failed();
}

}  // namespace app
