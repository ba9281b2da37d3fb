// PDF documents: rendered by Ghostscript into 8-bit gray raster pages.
//
// Ghostscript runs as a child process with a fixed argument list (no shell):
// its "cups" device writes a CUPS raster stream of 8-bit gray pages (0 black)
// at the printer's resolution, each page fitted to the job's label, on a pipe read here page by
// page, so a long document never sits in memory whole.
//
// A document is a PDF only if "%PDF-" is within its first 1024 bytes (where
// PDF readers look for it); anything else ends the job before Ghostscript
// starts. Ghostscript, which runs PostScript too, is bounded all the same:
// memory, time per page and per job (PdfLimits), its own process group,
// killed at once on cancel, on a limit and when the server stops, and by the
// kernel when the server dies (renderer_process.h).
#include "app/jobs/pdf_filter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cups/raster.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/drivers/media_names.h"
#include "app/jobs/image_filter.h"
#include "app/jobs/job_requeue.h"
#include "app/jobs/job_start.h"
#include "app/jobs/label_job.h"
#include "app/jobs/renderer_process.h"
#include "app/jobs/stop_signal.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

PdfLimits g_limits;  // set once before the server runs, read by job threads

// How often a waiting read looks at cancel, server stop and the clocks.
constexpr int kReadPollMs = 100;
// How much of Ghostscript's messages is kept (to tell a memory error).
constexpr size_t kMessagesKept = 4096;
// Where a PDF's header may be.
constexpr size_t kHeaderWindow = 1024;

struct OptionsDeleter {
  void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};
using PrintOptions = std::unique_ptr<pappl_pr_options_t, OptionsDeleter>;

struct RasterCloser {
  void operator()(cups_raster_t* raster) const { cupsRasterClose(raster); }
};
using RasterStream = std::unique_ptr<cups_raster_t, RasterCloser>;

// How the pages land on the label: fitted by Ghostscript, or rendered at
// their own size and placed here (print-scaling none and fill, and "auto"
// and "auto-fit" for a document whose first page fits the label).
enum class PagePlacing { kFitted, kOwnSize };

// print_pages: the document is to be rendered again, fitted.
constexpr int kRenderFitted = -2;

// Why the renderer was stopped before its end.
enum class Stop { kNone, kCanceled, kServerStopping, kPageTime, kJobTime };

// The renderer being read: its pipes, the clocks, why it was stopped.
struct RenderWatch {
  pappl_job_t* job;
  RendererProcess& renderer;
  int messagesFd;
  Clock::time_point jobDeadline;
  Clock::time_point pageDeadline;
  Stop stop = Stop::kNone;
  std::string messages;
};

// True when "%PDF-" is within the first kHeaderWindow bytes of the file.
bool looks_like_pdf(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[kHeaderWindow];
  size_t have = 0;
  ssize_t got;
  while (have < sizeof head && (got = read(fd, head + have, sizeof head - have)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    have += size_t(got);
  }
  close(fd);
  static const char kMagic[] = "%PDF-";
  for (size_t at = 0; at + sizeof kMagic - 1 <= have; ++at)
    if (std::memcmp(head + at, kMagic, sizeof kMagic - 1) == 0) return true;
  return false;
}

// Why the renderer must stop now, if it must.
Stop stop_reason(const RenderWatch& watch) {
  if (papplJobIsCanceled(watch.job)) return Stop::kCanceled;
  if (job_must_stop(watch.job)) return Stop::kServerStopping;
  const Clock::time_point now = Clock::now();
  if (now >= watch.jobDeadline) return Stop::kJobTime;
  if (now >= watch.pageDeadline) return Stop::kPageTime;
  return Stop::kNone;
}

// Keeps the start of Ghostscript's messages; false at their end.
bool take_messages(RenderWatch& watch) {
  char chunk[512];
  const ssize_t got = read(watch.messagesFd, chunk, sizeof chunk);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;
  watch.messages.append(chunk, std::min(size_t(got), kMessagesKept - std::min(kMessagesKept, watch.messages.size())));
  return true;
}

// libcups' read callback: waits for the renderer's output in short polls,
// killing the renderer (and failing the read) on cancel, server stop or a
// time limit.
ssize_t read_rendered(void* context, unsigned char* buffer, size_t length) {
  RenderWatch& watch = *static_cast<RenderWatch*>(context);
  for (;;) {
    watch.stop = stop_reason(watch);
    if (watch.stop != Stop::kNone) {
      watch.renderer.kill_group();
      return -1;
    }
    pollfd fds[2] = {{watch.renderer.output(), POLLIN, 0}, {watch.messagesFd, POLLIN, 0}};
    const int ready = poll(fds, 2, kReadPollMs);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready <= 0) continue;
    if (fds[1].revents != 0 && !take_messages(watch)) watch.messagesFd = -1;  // poll skips -1
    if (fds[0].revents == 0) continue;
    const ssize_t got = read(watch.renderer.output(), buffer, length);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

// The fixed argument list: the printer's resolution, the label size in
// points, the file last.
//
// Fitted: -dFIXEDMEDIA -dPDFFitPage scales each page to fit the label whole,
// keeping its proportions, centred, and turns a page whose orientation
// differs from the label's (a 6 x 4 in page onto a 4 x 6 in label): vector
// scaling, print-scaling "fit". A size within 0.5 mm of a label size is that
// label (CUPS sends the 4 x 6.5 in label as 102 x 165 mm). Own size: each
// page rendered at its own size, at the printer's resolution, and placed
// on the label here.
std::vector<std::string> renderer_arguments(const pappl_pr_options_t& options, const char* path, PagePlacing placing) {
  std::vector<std::string> arguments = {
      "gs",
      "-q",
      "-dSAFER",
      "-dBATCH",
      "-dNOPAUSE",
      "-dNOINTERPOLATE",
      "-sDEVICE=cups",
      "-dcupsColorSpace=0",
      "-dcupsBitsPerColor=8",
      "-r" + std::to_string(options.printer_resolution[0]) + "x" + std::to_string(options.printer_resolution[1])};
  if (placing == PagePlacing::kFitted) {
    int width = options.media.size_width, length = options.media.size_length;
    snap_to_label_size(width, length);
    arguments.push_back("-dDEVICEWIDTHPOINTS=" + std::to_string(width * 72.0 / 2540.0));
    arguments.push_back("-dDEVICEHEIGHTPOINTS=" + std::to_string(length * 72.0 / 2540.0));
    arguments.push_back("-dFIXEDMEDIA");
    arguments.push_back("-dPDFFitPage");
  }
  for (const char* last : {"-sOutputFile=%stdout",
                           "-sstdout=%stderr",  // the document's own output and errors stay out of the raster
                           "-f"})
    arguments.push_back(last);
  arguments.push_back(path);
  return arguments;
}

// A page Ghostscript rendered at its own size, read row by row like an image.
class RenderedPage final : public ImageDecoder {
 public:
  RenderedPage(cups_raster_t* raster, const cups_page_header2_t& header) : raster_(raster), header_(header) {}
  bool read_header(ImageInfo& info) override {
    info.width = header_.cupsWidth;
    info.height = header_.cupsHeight;
    info.xPpi = header_.HWResolution[0];
    info.yPpi = header_.HWResolution[1];
    return true;
  }
  bool start(uint32_t, uint32_t, uint32_t& width, uint32_t& height) override {
    width = header_.cupsWidth;
    height = header_.cupsHeight;
    return true;
  }
  bool read_row(uint8_t* gray) override {
    if (cupsRasterReadPixels(raster_, gray, header_.cupsBytesPerLine) != 0) return true;
    error_ = "The PDF renderer stopped in the middle of a page.";
    return false;
  }

 private:
  cups_raster_t* raster_;
  cups_page_header2_t header_;
};

// True when the page, turned as it would be, is larger than the label's
// printable area at its own size.
bool larger_than_label(PlacementRequest request) {
  request.scaling = PAPPL_SCALING_NONE;
  const ImagePlacement natural = place_image(request);
  const int64_t areaWidth = int64_t(request.labelWidth) - request.marginLeft - request.marginRight;
  const int64_t areaLength = int64_t(request.labelLength) - request.marginTop - request.marginBottom;
  return natural.width > areaWidth || natural.length > areaLength;
}

// Lays a page rendered at its own size onto the label as print-scaling asks.
// "auto" and "auto-fit" were decided on the first page (it fits the label,
// else the document is rendered again fitted): such pages are placed at
// their own size. Returns false when the job must fail (message set).
bool place_page(pappl_job_t* job, cups_raster_t* raster, const cups_page_header2_t& header,
                const pappl_pr_options_t& options, LabelJob& labels) {
  RenderedPage page(raster, header);
  ImageInfo info;
  page.read_header(info);
  if (!image_fits(job, info)) return false;
  PlacementRequest request = placement_request(job, options, info);
  if (request.scaling != PAPPL_SCALING_FILL && request.scaling != PAPPL_SCALING_FIT)
    request.scaling = PAPPL_SCALING_NONE;
  const ImagePlacement placement = place_image(request);
  if (!start_label_page(job, labels, options.header, rows_laid(placement))) return false;
  return lay_image(job, page, placement, labels.page);
}

// Reads one page's rows into the label page.
bool read_page(cups_raster_t* raster, const cups_page_header2_t& header, GrayPage& page) {
  std::vector<uint8_t> row(header.cupsBytesPerLine);
  for (uint32_t y = 0; y < header.cupsHeight; ++y) {
    if (cupsRasterReadPixels(raster, row.data(), header.cupsBytesPerLine) == 0) return false;
    page.put_gray_row(y, row.data(), header.cupsWidth, false);
  }
  return true;
}

// Every page of the stream as a label; a cancel is seen between pages.
// Returns the pages printed, -1 when the job must fail, or kRenderFitted
// when the first page of an "auto" or "auto-fit" job rendered at its own
// size is larger than the label.
int print_pages(pappl_job_t* job, cups_raster_t* raster, LabelJob& labels, RenderWatch& watch,
                const pappl_pr_options_t& options, PagePlacing placing) {
  cups_page_header2_t header;
  int pages = 0;
  for (;;) {
    watch.pageDeadline = Clock::now() + std::chrono::seconds(g_limits.pageSeconds);
    if (cupsRasterReadHeader2(raster, &header) == 0) break;
    if (papplJobIsCanceled(job)) break;
    if (header.cupsBitsPerPixel != 8 || header.cupsColorSpace != CUPS_CSPACE_W) {
      papplJobSetMessage(job, "The PDF renderer sent an unexpected raster.");
      return -1;
    }
    if (placing == PagePlacing::kOwnSize) {
      const bool decided = options.print_scaling == PAPPL_SCALING_FILL || options.print_scaling == PAPPL_SCALING_NONE;
      if (pages == 0 && !decided && header.cupsBytesPerLine == header.cupsWidth &&
          larger_than_label(placement_request(job, options, ImageInfo{header.cupsWidth, header.cupsHeight,
                                                                      double(header.HWResolution[0]),
                                                                      double(header.HWResolution[1])})))
        return kRenderFitted;
      if (header.cupsBytesPerLine != header.cupsWidth || !place_page(job, raster, header, options, labels)) {
        if (watch.stop == Stop::kNone && papplJobGetMessage(job) == nullptr)
          papplJobSetMessage(job, "The PDF renderer sent an unexpected raster.");
        return -1;
      }
    } else {
      if (!start_label_page(job, labels, header)) return -1;
      if (!read_page(raster, header, labels.page)) {
        if (watch.stop == Stop::kNone)
          papplJobSetMessage(job, "The PDF renderer stopped in the middle of page %d.", pages + 1);
        return -1;
      }
    }
    if (!finish_label_page(job, labels)) return -1;
    ++pages;
    papplJobSetImpressionsCompleted(job, 1);
  }
  return pages;
}

// Reads the messages Ghostscript writes after its last page, until it
// closes them; the limits still hold meanwhile.
void drain_messages(RenderWatch& watch) {
  while (watch.messagesFd >= 0) {
    if (watch.stop == Stop::kNone) watch.stop = stop_reason(watch);
    if (watch.stop != Stop::kNone) watch.renderer.kill_group();
    pollfd messages = {watch.messagesFd, POLLIN, 0};
    const int ready = poll(&messages, 1, kReadPollMs);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && !take_messages(watch)) watch.messagesFd = -1;
  }
}

// Tells the job why the renderer ended early or failed; false when it
// failed, true when the job ends well (done, or canceled).
bool judge_rendering(pappl_job_t* job, const RenderWatch& watch, const RendererEnding& ending, int pages,
                     int labelsSent) {
  switch (watch.stop) {
    case Stop::kCanceled: return true;
    case Stop::kServerStopping:
      papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
      if (labelsSent == 0 && keep_job_for_restart(job))
        papplJobSetMessage(job, "The server stopped before the job was printed: it is submitted again at the next start.");
      else
        papplJobSetMessage(job, "The server stopped while the PDF was rendered, after %d labels.", labelsSent);
      return false;
    case Stop::kPageTime:
      papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
      papplJobSetMessage(job, "Rendering a page of the PDF took longer than %u s (pdf-page-seconds).",
                         g_limits.pageSeconds);
      return false;
    case Stop::kJobTime:
      papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
      papplJobSetMessage(job, "Rendering the PDF took longer than %u s (pdf-job-seconds).", g_limits.jobSeconds);
      return false;
    case Stop::kNone: break;
  }
  if (watch.messages.find("VMerror") != std::string::npos || ending.signal == SIGSEGV || ending.signal == SIGABRT ||
      ending.signal == SIGBUS) {
    papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Rendering the PDF needed more than %u MB of memory (pdf-memory-mb).", g_limits.memoryMb);
    return false;
  }
  if (ending.signal == SIGXCPU || (ending.signal == SIGKILL && !ending.killed)) {
    papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Rendering the PDF took longer than %u s (pdf-job-seconds).", g_limits.jobSeconds);
    return false;
  }
  if (pages < 0) return false;  // the message is set
  if (!ending.exitedZero || pages == 0) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Ghostscript could not render the PDF document.");
    return false;
  }
  return true;
}

// Refuses a document that is no PDF, before anything else happens to it.
bool refuse_non_pdf(pappl_job_t* job, const char* path) {
  if (path == nullptr || looks_like_pdf(path)) return false;
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
  papplJobSetMessage(job, "The document is not a PDF file (no %%PDF- header).");
  return true;
}

// One rendering of the document onto labels: the pages printed (their
// impressions set), -1 when the job fails (reason and message set; 0 when it
// ends well without a page, canceled), or kRenderFitted.
int render_pages(pappl_job_t* job, const char* path, const pappl_pr_options_t& options, LabelJob& labels,
                 PagePlacing placing) {
  RendererProcess renderer(renderer_arguments(options, path, placing), size_t(g_limits.memoryMb) << 20,
                           g_limits.jobSeconds + 1);
  if (!renderer.started()) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Unable to start Ghostscript to render the PDF document.");
    return -1;
  }
  RenderWatch watch{job, renderer, renderer.messages(), Clock::now() + std::chrono::seconds(g_limits.jobSeconds),
                    Clock::now() + std::chrono::seconds(g_limits.pageSeconds), Stop::kNone, std::string()};
  int pages = -1;
  {
    RasterStream raster(cupsRasterOpenIO(read_rendered, &watch, CUPS_RASTER_READ));
    // (No raster at all: nothing rendered, judged below.)
    pages = raster ? print_pages(job, raster.get(), labels, watch, options, placing) : 0;
  }
  if (pages < 0 || papplJobIsCanceled(job)) renderer.kill_group();
  if (pages == kRenderFitted) return kRenderFitted;  // (the renderer, killed, is reaped as it goes)
  drain_messages(watch);
  const RendererEnding ending = renderer.wait();
  if (!judge_rendering(job, watch, ending, pages, labels.labelsWritten)) return -1;
  if (pages > 0) papplJobSetImpressions(job, pages);
  return std::max(pages, 0);
}

}  // namespace

bool set_pdf_limits(const PdfLimits& limits) {
  if (limits.pageSeconds == 0 || limits.jobSeconds == 0 || limits.memoryMb < kMinRendererMemoryMb) return false;
  g_limits = limits;
  return true;
}

const PdfLimits& pdf_limits() { return g_limits; }

bool set_pdf_limits_from_options(int numOptions, cups_option_t* options, const char*& badOption) {
  PdfLimits limits = g_limits;
  const struct {
    const char* name;
    unsigned& value;
  } kOptions[] = {{"pdf-page-seconds", limits.pageSeconds},
                  {"pdf-job-seconds", limits.jobSeconds},
                  {"pdf-memory-mb", limits.memoryMb}};
  for (const auto& option : kOptions) {
    const char* text = cupsGetOption(option.name, numOptions, options);
    if (text == nullptr) continue;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value <= 0 || value > 1000000) {
      badOption = option.name;
      return false;
    }
    option.value = unsigned(value);
  }
  badOption = "pdf-memory-mb";
  return set_pdf_limits(limits);
}

// Renders the PDF and prints each page as a label.
bool print_pdf(pappl_job_t* job, pappl_device_t* device, void*) {
  // A job canceled before it started has no document file any more.
  const char* path = papplJobGetFilename(job);
  if (refuse_non_pdf(job, path)) return false;
  const JobStart start = start_job_output(job, device, JobWork::kConverts);
  if (start.result != JobStartResult::kPrint) return job_start_return(job, start);
  PrintOptions options(papplJobCreatePrintOptions(job, 0, false));
  if (!options) return false;
  apply_kept_options(job, *options);  // a job submitted again after a restart
  if (path == nullptr) return papplJobIsCanceled(job);

  pappl_printer_t* printer = papplJobGetPrinter(job);
  LabelJob labels(*start.language, resolve_job_settings(*start.language, job_choices(job, *options)), device,
                  papplPrinterGetID(printer));
  // "fit" is Ghostscript's from the start; the others render each page at
  // its own size first, and "auto"/"auto-fit" again fitted when the first
  // page is larger than the label (nothing was sent by then).
  const PagePlacing placing =
      options->print_scaling == PAPPL_SCALING_FIT ? PagePlacing::kFitted : PagePlacing::kOwnSize;
  const int pages = render_pages(job, path, *options, labels, placing);
  if (pages != kRenderFitted) return pages >= 0;
  return render_pages(job, path, *options, labels, PagePlacing::kFitted) >= 0;
}

}  // namespace app
