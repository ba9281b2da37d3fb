// PAPPL's raster callbacks: PWG and Apple raster, PNG and JPEG jobs.
//
// PAPPL 1.3.1 hands every line of every page to these callbacks. Two of its
// habits are undone here:
//  - for PNG and JPEG it repeats the image once per copy; the label already
//    carries the quantity (^PQ, PRINT 1,n), so only the first is sent;
//  - for a 1-bit (black_1) PWG raster it keeps its own 8-bit page header and
//    passes the client's 1-bit lines unchanged; such a page is recognised by
//    its header being exactly the one PAPPL makes for the job. A client page
//    narrower or shorter than the job's label comes padded with 0xFF, which
//    1-bit reads as black: the padding is found and made white
//    (raster_padding.h);
//  - a raster cut off mid-page is hidden by its "discard excess lines" loop
//    (it stops asking for rows and still calls the end of the page): the rows
//    are counted here, and a short page is not sent.
#include "app/jobs/raster_driver.h"

#include <cstring>
#include <memory>
#include <vector>

#include "app/jobs/raster_padding.h"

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
  unsigned rowsSeen = 0;      // rows PAPPL handed over for this page
  std::vector<uint8_t> bits;  // a client bitmap page's rows, kept until its end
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
  JobStart start = start_job_output(job, device, JobWork::kSends);
  if (start.result != JobStartResult::kPrint) return false;
  const print_doc doc = resolve_job_settings(*start.language, job_choices(job, *options));
  auto labels = std::make_unique<LabelJob>(*start.language, doc, device, papplPrinterGetID(papplJobGetPrinter(job)));
  auto state = new RasterJob(std::move(start.claim), std::move(labels));
  state->imageRepeats = is_format(job, "image/png") || is_format(job, "image/jpeg");
  papplJobSetData(job, state);
  return true;
}

// Sizes the page from its header; marks repeated images to be skipped.
bool raster_start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  RasterJob* state = raster_job(job);
  if (state == nullptr) return false;
  state->skipPage = state->imageRepeats && state->labels->labelsWritten > 0;
  if (state->skipPage) return true;
  const cups_page_header2_t& header = options->header;
  state->clientBitmap = is_format(job, "image/pwg-raster") && header_is_pappl_own(job, *options);
  state->blackIsHigh = !state->clientBitmap && header.cupsColorSpace == CUPS_CSPACE_K;
  if (header.cupsBitsPerPixel != 8) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Unsupported raster of %u bits per pixel.", header.cupsBitsPerPixel);
    return false;
  }
  state->rowsSeen = 0;
  state->bits.clear();
  if (!start_label_page(job, *state->labels, header)) return false;
  if (state->clientBitmap) state->bits.assign(size_t(bitmap_row_bytes(header.cupsWidth)) * header.cupsHeight, 0);
  return true;
}

// Copies one line into the page.
bool raster_write_line(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned y,
                       const unsigned char* line) {
  RasterJob* state = raster_job(job);
  if (state == nullptr) return false;
  if (state->skipPage) return true;
  const cups_page_header2_t& header = options->header;
  if (y >= header.cupsHeight) return true;
  ++state->rowsSeen;
  if (state->clientBitmap) {
    const size_t rowBytes = bitmap_row_bytes(header.cupsWidth);
    std::memcpy(state->bits.data() + size_t(y) * rowBytes, line, rowBytes);
  } else {
    state->labels->page.put_gray_row(y, line, header.cupsWidth, state->blackIsHigh);
  }
  return true;
}

namespace {

// Puts a client bitmap page into the gray page, its PAPPL padding made white.
void put_client_bitmap(RasterJob& state, uint32_t width, uint32_t rows) {
  const size_t rowBytes = bitmap_row_bytes(width);
  const uint32_t dataWidth = bitmap_data_width(state.bits.data(), rowBytes, rows, width);
  for (uint32_t y = 0; y < rows; ++y) state.labels->page.put_bitmap_row(y, state.bits.data() + y * rowBytes, dataWidth);
  state.bits.clear();
}

}  // namespace

// Sends the page as one label, unless it is a repeat, the job was canceled,
// or rows are missing (the raster was cut off: the job fails, nothing sent).
bool raster_end_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned page) {
  RasterJob* state = raster_job(job);
  if (state == nullptr) return false;
  if (state->skipPage) return true;
  const cups_page_header2_t& header = options->header;
  if (state->rowsSeen < header.cupsHeight && !papplJobIsCanceled(job)) {
    state->labels->page.release();
    state->bits.clear();
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Page %u ends after %u of its %u rows: the document is cut off.", page, state->rowsSeen,
                       header.cupsHeight);
    return false;
  }
  if (state->clientBitmap) put_client_bitmap(*state, header.cupsWidth, header.cupsHeight);
  return finish_label_page(job, *state->labels);
}

// Frees the job's state; the job fails when a label could not be sent.
bool raster_end_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  std::unique_ptr<RasterJob> state(raster_job(job));
  papplJobSetData(job, nullptr);
  return state != nullptr && !state->labels->sink.failed();
}

}  // namespace app
