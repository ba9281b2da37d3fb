// PDF documents: rendered by Ghostscript into 8-bit gray raster pages.
//
// Ghostscript runs as a child process with a fixed argument list (no shell):
// its "cups" device writes a CUPS raster stream of 8-bit gray pages (0 black)
// at the printer's resolution, each page fitted to the job's label, on a pipe read here page by
// page, so a long document never sits in memory whole.
#include "app/jobs/pdf_filter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cups/raster.h>

#include <memory>
#include <string>
#include <vector>

#include "app/drivers/driver.h"
#include "app/drivers/media_names.h"
#include "app/jobs/job_claim.h"
#include "app/jobs/label_job.h"

extern char** environ;

namespace app {

namespace {

struct OptionsDeleter {
  void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};
using PrintOptions = std::unique_ptr<pappl_pr_options_t, OptionsDeleter>;

struct RasterCloser {
  void operator()(cups_raster_t* raster) const { cupsRasterClose(raster); }
};
using RasterStream = std::unique_ptr<cups_raster_t, RasterCloser>;

// A running Ghostscript and the read end of its output.
struct Renderer {
  pid_t pid = -1;
  int output = -1;
};

// The fixed argument list: the printer's resolution, the label size in
// points, the file last.
//
// Placement: -dPDFFitPage scales each page to fit the label whole, keeping
// its proportions, centred, and turns a page whose orientation differs from
// the label's (a 6 x 4 in page onto a 4 x 6 in label). That is print-scaling
// "fit", and "auto"/"auto-fit" for the pages clients send (a page larger than
// the label, or the label's size); a PDF page carries its own orientation, so
// orientation-requested leaves it as it is. A size within 0.5 mm of a label
// size is that label (CUPS sends the 4 x 6.5 in label as 102 x 165 mm).
std::vector<std::string> renderer_arguments(const pappl_pr_options_t& options, const char* path) {
  int width = options.media.size_width, length = options.media.size_length;
  snap_to_label_size(width, length);
  const double widthPoints = width * 72.0 / 2540.0;
  const double lengthPoints = length * 72.0 / 2540.0;
  return {"gs",
          "-q",
          "-dSAFER",
          "-dBATCH",
          "-dNOPAUSE",
          "-dNOINTERPOLATE",
          "-sDEVICE=cups",
          "-dcupsColorSpace=0",
          "-dcupsBitsPerColor=8",
          "-r" + std::to_string(options.printer_resolution[0]) + "x" + std::to_string(options.printer_resolution[1]),
          "-dDEVICEWIDTHPOINTS=" + std::to_string(widthPoints),
          "-dDEVICEHEIGHTPOINTS=" + std::to_string(lengthPoints),
          "-dFIXEDMEDIA",
          "-dPDFFitPage",
          "-sOutputFile=%stdout",
          "-f",
          path};
}

// Starts Ghostscript with its output on a pipe and its messages discarded.
bool start_renderer(const std::vector<std::string>& arguments, Renderer& renderer) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int failed = posix_spawnp(&renderer.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (failed != 0) {
    close(pipeEnds[0]);
    renderer.pid = -1;
    return false;
  }
  renderer.output = pipeEnds[0];
  return true;
}

// Stops (when asked) and reaps Ghostscript; true when it ended normally with 0.
bool stop_renderer(Renderer& renderer, bool terminate) {
  if (renderer.output >= 0) close(renderer.output);
  renderer.output = -1;
  if (renderer.pid <= 0) return false;
  if (terminate) kill(renderer.pid, SIGTERM);
  int status = 0;
  while (waitpid(renderer.pid, &status, 0) < 0 && errno == EINTR) {
  }
  renderer.pid = -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
// Returns the pages printed, or -1 when the job must fail.
int print_pages(pappl_job_t* job, cups_raster_t* raster, LabelJob& labels) {
  cups_page_header2_t header;
  int pages = 0;
  while (cupsRasterReadHeader2(raster, &header) != 0) {
    if (papplJobIsCanceled(job)) break;
    if (header.cupsBitsPerPixel != 8 || header.cupsColorSpace != CUPS_CSPACE_W) {
      papplJobSetMessage(job, "The PDF renderer sent an unexpected raster.");
      return -1;
    }
    if (!start_label_page(job, labels, header)) return -1;
    if (!read_page(raster, header, labels.page)) {
      papplJobSetMessage(job, "The PDF renderer stopped in the middle of page %d.", pages + 1);
      return -1;
    }
    if (!finish_label_page(job, labels)) return -1;
    ++pages;
    papplJobSetImpressionsCompleted(job, 1);
  }
  return pages;
}

}  // namespace

// Renders the PDF and prints each page as a label.
bool print_pdf(pappl_job_t* job, pappl_device_t* device, void*) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const LabelLanguage* language = find_language(papplPrinterGetDriverName(printer));
  PrintOptions options(papplJobCreatePrintOptions(job, 0, false));
  if (language == nullptr || !options) return false;
  JobClaim claim(job);
  if (!claim.first()) return true;  // printed by another thread
  if (!wait_until_printer_ready(job, device)) return false;

  // A job canceled before it started has no document file any more.
  const char* path = papplJobGetFilename(job);
  if (path == nullptr) return papplJobIsCanceled(job);

  LabelJob labels(*language, resolve_job_settings(*language, job_choices(job, *options)), device,
                  papplPrinterGetID(printer));
  Renderer renderer;
  if (!start_renderer(renderer_arguments(*options, path), renderer)) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Unable to start Ghostscript to render the PDF document.");
    return false;
  }
  int pages = -1;
  {
    RasterStream raster(cupsRasterOpen(renderer.output, CUPS_RASTER_READ));
    if (raster) pages = print_pages(job, raster.get(), labels);
  }
  const bool stopEarly = pages < 0 || papplJobIsCanceled(job);
  const bool rendered = stop_renderer(renderer, stopEarly);
  if (pages >= 0 && !papplJobIsCanceled(job) && (!rendered || pages == 0)) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Ghostscript could not render the PDF document.");
    return false;
  }
  if (pages > 0) papplJobSetImpressions(job, pages);
  return pages >= 0;
}

}  // namespace app
