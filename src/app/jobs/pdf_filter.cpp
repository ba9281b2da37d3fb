// PDF documents: rendered by pdftoppm (poppler) into 8-bit gray pages.
//
// pdftoppm runs as a child process with a fixed argument list (no shell):
// "-gray" makes it write each page as a binary PGM image (P5, maxval 255,
// 0 black) to its standard output, pages one after another, at the
// resolution given; the stream is read here page by page from a pipe and
// each page laid on a label as an image is, so a long document never sits
// in memory whole. Antialiasing is off ("-aa no -aaVector no"): the print
// modes' thresholds and dithers then get the crisp edges a thermal printer
// prints best; grey edges would turn into ragged dots.
//
// A document is a PDF only if "%PDF-" is within its first 1024 bytes (where
// PDF readers look for it); anything else ends the job before the renderer
// starts. The renderer is bounded all the same: memory, time per page and
// per job (PdfLimits), its own process group, killed at once on cancel, on
// a limit and when the server stops, and by the kernel when the server dies
// (renderer_process.h).
//
// The job's bound is the renderer's own processor time, not the time since
// it started: the renderer waits (its pipe full) while a label goes to a
// slow printer, which may take minutes for a long document. The page's
// bound is the time from the end of the last label (after it was sent) to
// the end of the page: a renderer stuck without using the processor is
// caught there.
#include "app/jobs/pdf_filter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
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
// How much of the renderer's messages is kept (to tell a memory error).
constexpr size_t kMessagesKept = 4096;
// Where a PDF's header may be.
constexpr size_t kHeaderWindow = 1024;
// How much of the renderer's output is read at once.
constexpr size_t kStreamBuffer = 64 * 1024;
// The largest width or height a PGM header may state: larger numbers are
// no page pdftoppm draws (sizes that matter are checked by image_fits).
constexpr uint32_t kMaxPgmSide = 1u << 24;

struct OptionsDeleter {
  void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};
using PrintOptions = std::unique_ptr<pappl_pr_options_t, OptionsDeleter>;

// How one rendering's pages land on the label: first each page at its own
// size, at the printer's resolution, placed as print-scaling asks; again,
// at the resolution that fits the first page to the label, when it must be
// fitted ("fit", and "auto"/"auto-fit" for a first page larger than the label).
enum class PagePlacing { kOwnSize, kFitted };

// print_pages: the document is to be rendered again, fitted.
constexpr int kRenderFitted = -2;

// Why the renderer was stopped before its end.
enum class Stop { kNone, kCanceled, kServerStopping, kPageTime, kJobTime };

// The renderer being read: its pipes, its bounds, why it was stopped.
struct RenderWatch {
  pappl_job_t* job;
  RendererProcess& renderer;
  int messagesFd;
  double cpuBudget;  // the processor seconds this renderer may use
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
  if (watch.renderer.cpu_seconds() >= watch.cpuBudget) return Stop::kJobTime;
  if (Clock::now() >= watch.pageDeadline) return Stop::kPageTime;
  return Stop::kNone;
}

// Keeps the start of the renderer's messages; false at their end.
bool take_messages(RenderWatch& watch) {
  char chunk[512];
  const ssize_t got = read(watch.messagesFd, chunk, sizeof chunk);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;
  watch.messages.append(chunk, std::min(size_t(got), kMessagesKept - std::min(kMessagesKept, watch.messages.size())));
  return true;
}

// Takes the messages already written, without waiting.
void take_waiting_messages(RenderWatch& watch) {
  for (;;) {
    pollfd messages = {watch.messagesFd, POLLIN, 0};
    if (watch.messagesFd < 0 || poll(&messages, 1, 0) <= 0) return;
    if (!take_messages(watch)) watch.messagesFd = -1;
  }
}

// True when the renderer said it could not allocate memory. (When the
// bitmap of a page is too large for its address space, poppler says
// "Out of memory" and carries on with a page of 1 x 1 pixels.)
bool allocation_failed(const RenderWatch& watch) {
  return watch.messages.find("Out of memory") != std::string::npos ||
         watch.messages.find("Bogus memory allocation size") != std::string::npos ||
         watch.messages.find("std::bad_alloc") != std::string::npos;
}

// The read callback of the renderer's output: waits for it in short polls,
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

// The renderer's output as a byte stream, read through read_rendered.
class RenderedStream {
 public:
  explicit RenderedStream(RenderWatch& watch) : watch_(watch), buffer_(kStreamBuffer) {}
  // True once the renderer was stopped (a cancel, the server, a limit).
  bool stopped() const { return watch_.stop != Stop::kNone; }
  // The next byte, or -1 at the end of the stream (or a failed read).
  int next() {
    if (at_ == end_ && !fill()) return -1;
    return buffer_[at_++];
  }
  // The next count bytes into out; false when the stream ends first.
  bool read(uint8_t* out, size_t count) {
    while (count > 0) {
      if (at_ == end_ && !fill()) return false;
      const size_t part = std::min(count, end_ - at_);
      std::memcpy(out, buffer_.data() + at_, part);
      at_ += part;
      out += part;
      count -= part;
    }
    return true;
  }

 private:
  bool fill() {
    const ssize_t got = read_rendered(&watch_, buffer_.data(), buffer_.size());
    if (got <= 0) return false;
    at_ = 0;
    end_ = size_t(got);
    return true;
  }
  RenderWatch& watch_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, end_ = 0;
};

// What a PGM header says of the page after it.
struct PgmHeader {
  uint32_t width = 0;
  uint32_t height = 0;
};

enum class PgmStart { kPage, kEnd, kBad };

// One decimal number of a PGM header: white space and # comments before
// it, one white-space byte after it (taken). False when there is none or it
// exceeds kMaxPgmSide.
bool read_pgm_number(RenderedStream& in, uint32_t& value) {
  int c = in.next();
  for (;;) {
    if (c == '#')
      while (c >= 0 && c != '\n') c = in.next();
    else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
      c = in.next();
    else
      break;
  }
  if (c < '0' || c > '9') return false;
  value = 0;
  for (; c >= '0' && c <= '9'; c = in.next()) {
    value = value * 10 + uint32_t(c - '0');
    if (value > kMaxPgmSide) return false;
  }
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The header of the next page of a binary PGM stream ("P5", width, height,
// maxval): kEnd when the stream ends before it, kBad when it is no 8-bit
// PGM header of a page or is cut short.
PgmStart read_pgm_header(RenderedStream& in, PgmHeader& header) {
  const int first = in.next();
  if (first < 0) return PgmStart::kEnd;
  uint32_t maxval = 0;
  if (first != 'P' || in.next() != '5' || !read_pgm_number(in, header.width) ||
      !read_pgm_number(in, header.height) || !read_pgm_number(in, maxval))
    return PgmStart::kBad;
  return header.width > 0 && header.height > 0 && maxval == 255 ? PgmStart::kPage : PgmStart::kBad;
}

// The fixed argument list: 8-bit gray, the resolution, no antialiasing,
// "--" and the file last (a file name never reads as an option).
std::vector<std::string> renderer_arguments(const char* path, double resolution) {
  char dpi[32];
  std::snprintf(dpi, sizeof dpi, "%.6f", resolution);
  return {"pdftoppm", "-gray", "-r", dpi, "-aa", "no", "-aaVector", "no", "--", path};
}

// A page the renderer drew, read row by row like an image.
class RenderedPage final : public ImageDecoder {
 public:
  RenderedPage(RenderedStream& stream, const ImageInfo& info, int number)
      : stream_(stream), info_(info), number_(number) {}
  bool read_header(ImageInfo& info) override {
    info = info_;
    return true;
  }
  bool start(uint32_t, uint32_t, uint32_t& width, uint32_t& height) override {
    width = info_.width;
    height = info_.height;
    return true;
  }
  // (A renderer we stopped is judged by its stop, not as a page cut short.)
  bool read_row(uint8_t* gray) override {
    if (stream_.read(gray, info_.width)) return true;
    failure_ = stream_.stopped() ? DecodeFailure::kStopped : DecodeFailure::kDamaged;
    error_ = "The PDF renderer stopped in the middle of page " + std::to_string(number_) + ".";
    return false;
  }

 private:
  RenderedStream& stream_;
  ImageInfo info_;
  int number_;
};

// The label page a fitted page fills: the job's label to the nearest dot,
// a size within 0.5 mm of a label size taken as that label (CUPS sends the
// 4 x 6.5 in label as 102 x 165 mm); PAPPL's page header rounds down.
cups_page_header2_t fitted_label(const pappl_pr_options_t& options) {
  cups_page_header2_t label = options.header;
  int width = options.media.size_width, length = options.media.size_length;
  snap_to_label_size(width, length);
  label.cupsWidth = unsigned((int64_t(width) * label.HWResolution[0] + 1270) / 2540);
  label.cupsHeight = unsigned((int64_t(length) * label.HWResolution[1] + 1270) / 2540);
  label.cupsBytesPerLine = (label.cupsWidth * label.cupsBitsPerPixel + 7) / 8;
  return label;
}

// The request placed on the given label page.
PlacementRequest on_label(PlacementRequest request, const cups_page_header2_t& label, pappl_scaling_t scaling) {
  request.labelWidth = label.cupsWidth;
  request.labelLength = label.cupsHeight;
  request.scaling = scaling;
  return request;
}

// True when the page, turned as it would be, is larger than the label's
// printable area at its own size.
bool larger_than_label(PlacementRequest request) {
  request.scaling = PAPPL_SCALING_NONE;
  const ImagePlacement natural = place_image(request);
  const int64_t areaWidth = int64_t(request.labelWidth) - request.marginLeft - request.marginRight;
  const int64_t areaLength = int64_t(request.labelLength) - request.marginTop - request.marginBottom;
  return natural.width > areaWidth || natural.length > areaLength;
}

// The resolution at which the first page, drawn at its own size as
// request says, fills the label as print-scaling "fit" places it (the
// resolution it was drawn at when that is its fitted size already); 0 when
// the job does not fit it ("none", "fill", and "auto"/"auto-fit" for a
// page that fits the label).
//
// pdftoppm scales a page only by its resolution (its -scale-to options fit
// every page to one box, whatever its shape), and makes a page of
// ceil(points x resolution / 72) pixels. The page's own size at the
// printer's resolution is known from the first rendering (rounded up), and
// place_image tells how it turns and what fitted size it gets; the ratio of
// the two is the scale, and the resolution a millionth of a dot per inch
// below it gives a page of the fitted size (within a dot: the rounding up
// of the own size only makes it smaller). That page is then placed like
// any other, at 1:1; pages of other sizes are fitted by place_image.
double fit_resolution(const PlacementRequest& request, const cups_page_header2_t& fittedLabel) {
  switch (request.scaling) {
    case PAPPL_SCALING_NONE:
    case PAPPL_SCALING_FILL: return 0;
    case PAPPL_SCALING_FIT: break;
    default:  // auto, auto-fit
      if (!larger_than_label(request)) return 0;
  }
  const ImagePlacement fit = place_image(on_label(request, fittedLabel, PAPPL_SCALING_FIT));
  const bool turned = fit.quarterTurns % 2 == 1;
  const double width = turned ? request.imageHeight : request.imageWidth;
  const double height = turned ? request.imageWidth : request.imageHeight;
  if (fit.width == width && fit.length == height) return request.resolution;
  const double scale = std::min(fit.width / width, fit.length / height);
  return std::max(1e-3, std::floor(request.resolution * scale * 1e6 - 1) / 1e6);
}

// How a page of this rendering is placed: fitted once the document was
// rendered fitted or when the job asks "fit"; "auto" and "auto-fit" were
// decided on the first page (it fits the label), so its pages keep their
// own size.
pappl_scaling_t page_scaling(pappl_scaling_t asked, PagePlacing placing) {
  if (placing == PagePlacing::kFitted) return PAPPL_SCALING_FIT;
  if (asked == PAPPL_SCALING_FILL || asked == PAPPL_SCALING_FIT) return asked;
  return PAPPL_SCALING_NONE;
}

// Lays one drawn page onto the label (a fitted one onto fitted_label).
// Returns false when the job must fail
// (message set, unless the renderer was stopped or its failure is judged
// after it ends).
bool place_page(pappl_job_t* job, RenderedStream& stream, const ImageInfo& info, int number,
                const pappl_pr_options_t& options, PagePlacing placing, LabelJob& labels) {
  if (!image_fits(job, info)) return false;
  const pappl_scaling_t scaling = page_scaling(options.print_scaling, placing);
  const cups_page_header2_t label = scaling == PAPPL_SCALING_FIT ? fitted_label(options) : options.header;
  const ImagePlacement placement = place_image(on_label(placement_request(job, options, info), label, scaling));
  if (!start_label_page(job, labels, label, rows_laid(placement))) return false;
  RenderedPage page(stream, info, number);
  return lay_image(job, page, placement, labels.page);
}

// Every page of the stream as a label; a cancel is seen between pages.
// Returns the pages printed, -1 when the job must fail, or kRenderFitted
// (fitResolution set) when the first page drawn at its own size must be
// fitted to the label.
int print_pages(pappl_job_t* job, RenderedStream& stream, LabelJob& labels, RenderWatch& watch,
                const pappl_pr_options_t& options, PagePlacing placing, double resolution, double& fitResolution) {
  // (A first page already drawn at its fitted size is not drawn again.)
  int pages = 0;
  for (;;) {
    watch.pageDeadline = Clock::now() + std::chrono::seconds(g_limits.pageSeconds);
    PgmHeader header;
    const PgmStart next = read_pgm_header(stream, header);
    if (next == PgmStart::kEnd || papplJobIsCanceled(job)) break;
    // (pdftoppm wrote any memory error before the page: it is in the pipe.)
    take_waiting_messages(watch);
    if (next == PgmStart::kBad || allocation_failed(watch)) {
      if (watch.stop == Stop::kNone && !allocation_failed(watch)) {
        papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
        papplJobSetMessage(job, "The PDF renderer stopped in the middle of page %d.", pages + 1);
      }
      return -1;
    }
    const ImageInfo info{header.width, header.height, resolution, resolution};
    if (placing == PagePlacing::kOwnSize && pages == 0) {
      fitResolution = fit_resolution(placement_request(job, options, info), fitted_label(options));
      if (fitResolution == resolution) placing = PagePlacing::kFitted;
      else if (fitResolution > 0) return kRenderFitted;
    }
    if (!place_page(job, stream, info, pages + 1, options, placing, labels)) return -1;
    if (!finish_label_page(job, labels)) return -1;
    if (papplJobIsCanceled(job)) break;  // (the page was not sent)
    ++pages;
    papplJobSetImpressionsCompleted(job, 1);
  }
  return pages;
}

// Reads the messages the renderer writes after its last page, until it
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

// Marks the job as stopped at one of the renderer's bounds: the document
// is beyond what the server gives a PDF, which is no error in its format
// (a page cut short by the stop may have said so).
void set_limit_reason(pappl_job_t* job) {
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
}

// Tells the job why the renderer ended early or failed; false when it
// failed, true when the job ends well (done, or canceled).
bool judge_rendering(pappl_job_t* job, const RenderWatch& watch, const RendererEnding& ending, int pages,
                     int labelsSent) {
  switch (watch.stop) {
    case Stop::kCanceled: return true;
    case Stop::kServerStopping:
      papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
      if (labelsSent == 0 && keep_job_for_restart(job))
        papplJobSetMessage(job, "The server stopped before the job was printed: it is submitted again at the next start.");
      else
        papplJobSetMessage(job, "The server stopped while the PDF was rendered, after %d labels.", labelsSent);
      return false;
    case Stop::kPageTime:
      set_limit_reason(job);
      papplJobSetMessage(job, "Rendering a page of the PDF took longer than %u s (pdf-page-seconds).",
                         g_limits.pageSeconds);
      return false;
    case Stop::kJobTime:
      set_limit_reason(job);
      papplJobSetMessage(job, "Rendering the PDF took more than %u s of processor time (pdf-job-seconds).",
                         g_limits.jobSeconds);
      return false;
    case Stop::kNone: break;
  }
  // Out of address space, poppler aborts (SIGABRT), or faults where an
  // allocation it did not check came back empty.
  if (allocation_failed(watch) || ending.signal == SIGSEGV || ending.signal == SIGABRT || ending.signal == SIGBUS) {
    set_limit_reason(job);
    papplJobSetMessage(job, "Rendering the PDF needed more than %u MB of memory (pdf-memory-mb).", g_limits.memoryMb);
    return false;
  }
  // The kernel's backstop of the processor time (RLIMIT_CPU).
  if (ending.signal == SIGXCPU || (ending.signal == SIGKILL && !ending.killed)) {
    set_limit_reason(job);
    papplJobSetMessage(job, "Rendering the PDF took more than %u s of processor time (pdf-job-seconds).",
                       g_limits.jobSeconds);
    return false;
  }
  if (pages < 0) {  // the message is set, unless the stream was cut short by the renderer's failure
    if (papplJobGetMessage(job) == nullptr) {
      papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
      papplJobSetMessage(job, "The PDF renderer sent an unexpected page.");
    }
    return false;
  }
  if (!ending.exitedZero || pages == 0) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "pdftoppm could not render the PDF document.");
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

// One rendering of the document onto labels at resolution: the pages
// printed (their impressions set), -1 when the job fails (reason and
// message set; 0 when it ends well without a page, canceled), or
// kRenderFitted with fitResolution. cpuUsed holds the processor seconds of
// the job's renderings so far, this one's added.
int render_pages(pappl_job_t* job, const char* path, const pappl_pr_options_t& options, LabelJob& labels,
                 PagePlacing placing, double resolution, double& fitResolution, double& cpuUsed) {
  const double cpuBudget = std::max(0.0, g_limits.jobSeconds - cpuUsed);
  RendererProcess renderer(renderer_arguments(path, resolution), size_t(g_limits.memoryMb) << 20,
                           unsigned(std::ceil(cpuBudget)) + 1);
  if (!renderer.started()) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Unable to start pdftoppm (poppler-utils) to render the PDF document.");
    return -1;
  }
  RenderWatch watch{job, renderer, renderer.messages(), cpuBudget,
                    Clock::now() + std::chrono::seconds(g_limits.pageSeconds), Stop::kNone, std::string()};
  RenderedStream stream(watch);
  const int pages = print_pages(job, stream, labels, watch, options, placing, resolution, fitResolution);
  cpuUsed += renderer.cpu_seconds();  // (a first rendering given up for a fitted one counts too)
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
  // Each page at its own size first; the whole document again, fitted,
  // when the first page must be fitted to the label (nothing was sent by then).
  const double resolution = options->printer_resolution[0];
  double fitResolution = 0, cpuUsed = 0;
  const int pages =
      render_pages(job, path, *options, labels, PagePlacing::kOwnSize, resolution, fitResolution, cpuUsed);
  if (pages != kRenderFitted) return pages >= 0;
  return render_pages(job, path, *options, labels, PagePlacing::kFitted, fitResolution, fitResolution, cpuUsed) >= 0;
}

}  // namespace app
