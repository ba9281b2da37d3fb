#include "app/jobs/raster_spool.h"

#include <cups/raster.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/jobs/device_open.h"
#include "app/jobs/job_reception.h"
#include "app/jobs/job_thread.h"

// PAPPL 1.3.1's own functions used here (exported, not declared in its headers).
extern "C" void _papplJobCopyDocumentData(pappl_client_t* client, pappl_job_t* job);
extern "C" void _papplJobSubmitFile(pappl_job_t* job, const char* filename);
extern "C" void _papplClientFlushDocumentData(pappl_client_t* client);
extern "C" const char* _papplJobReasonString(pappl_jreason_t reason);

namespace app {

namespace {

// The longest raster line accepted: 600 dpi, 8 in wide, 24 bits, with room.
constexpr unsigned kMaxBytesPerLine = 1u << 20;

bool is_raster(pappl_job_t* job) {
  const char* format = papplJobGetFormat(job);
  return format != nullptr && (std::strcmp(format, "image/pwg-raster") == 0 || std::strcmp(format, "image/urf") == 0);
}

// A raster document is spooled when its printer has another job (this job
// is already among the printer's active jobs).
bool spools_document(pappl_job_t* job) {
  return is_raster(job) && papplPrinterGetNumberOfActiveJobs(papplJobGetPrinter(job)) > 1;
}

// Ends a job whose document could not be received, and tells the client.
void refuse_document(pappl_client_t* client, pappl_job_t* job, const char* why) {
  _papplClientFlushDocumentData(client);
  papplClientRespondIPP(client, IPP_STATUS_ERROR_INTERNAL, "%s", why);
  papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
  papplJobSetMessage(job, "%s", why);
  papplJobCancel(job);
}

// The answer to Print-Job or Send-Document: the job's id, state and URI.
void respond_with_job(pappl_client_t* client, pappl_job_t* job) {
  papplClientRespondIPP(client, IPP_STATUS_OK, nullptr);
  ipp_t* response = papplClientGetResponse(client);
  ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", papplJobGetID(job));
  const ipp_jstate_t state = papplJobGetState(job);
  ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", int(state));
  const char* message = papplJobGetMessage(job);
  if (message == nullptr) message = state == IPP_JSTATE_HELD ? "Job held." : "Job pending.";
  ippAddString(response, IPP_TAG_JOB, IPP_TAG_TEXT, "job-state-message", nullptr, message);
  std::vector<const char*> reasons;
  const unsigned bits = papplJobGetReasons(job);
  for (unsigned bit = 1; bit != 0; bit <<= 1)
    if ((bits & bit) != 0) reasons.push_back(_papplJobReasonString(pappl_jreason_t(bit)));
  if (reasons.empty()) reasons.push_back("none");
  ippAddStrings(response, IPP_TAG_JOB, IPP_CONST_TAG(IPP_TAG_KEYWORD), "job-state-reasons", int(reasons.size()),
                nullptr, reasons.data());
  if (ipp_attribute_t* uri = papplJobGetAttribute(job, "job-uri"))
    ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-uri", nullptr, ippGetString(uri, 0, nullptr));
}

// Writes all of the bytes; false on an error.
bool write_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t wrote = write(fd, bytes, count);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    count -= size_t(wrote);
  }
  return true;
}

// A raster document PAPPL streams on this thread, and the bytes it has read.
struct StreamedRaster {
  // (The copy's room is taken at once: nothing allocates inside libcups' reads.)
  StreamedRaster(pappl_client_t* client, pappl_job_t* job) : client(client), job(job) { start.reserve(kStartKept); }
  // PAPPL reads the sync word and the first page header (a few KB at most)
  // before the job's start; more than this is never needed.
  static constexpr size_t kStartKept = 64 * 1024;
  pappl_client_t* client;
  pappl_job_t* job;
  cups_raster_iocb_t read = nullptr;  // PAPPL's read function (httpRead) and its argument
  void* context = nullptr;
  std::string start;  // every byte read so far, while whole
  bool whole = true;
};
thread_local StreamedRaster* t_streamed = nullptr;

// PAPPL's read of the stream, copying the start of the document aside.
ssize_t read_and_copy(void* data, unsigned char* buffer, size_t bytes) {
  StreamedRaster& streamed = *static_cast<StreamedRaster*>(data);
  const ssize_t got = streamed.read(streamed.context, buffer, bytes);
  if (got > 0 && streamed.whole) {
    streamed.whole = streamed.start.size() + size_t(got) <= StreamedRaster::kStartKept;
    if (streamed.whole) streamed.start.append(reinterpret_cast<const char*>(buffer), size_t(got));
  }
  return got;
}

// Receives the document into the spool and queues the job, as PAPPL does
// for the other formats.
void spool_document(pappl_client_t* client, pappl_job_t* job) {
  char filename[1024];
  const int fd = papplJobOpenFile(job, filename, sizeof filename, nullptr, nullptr, "w");
  if (fd < 0) return refuse_document(client, job, "Unable to create the print file.");
  http_t* http = papplClientGetHTTP(client);
  char buffer[16384];
  ssize_t got = 0;
  size_t total = 0;
  bool written = true;
  while (written && (got = httpRead2(http, buffer, sizeof buffer)) > 0) {
    written = write_all(fd, buffer, size_t(got));
    total += size_t(got);
  }
  if (close(fd) != 0) written = false;
  if (!written || got < 0) {
    unlink(filename);
    return refuse_document(client, job, written ? "Unable to read the print file." : "Unable to write the print file.");
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Received %lu bytes of raster while the printer is busy: queued.",
              static_cast<unsigned long>(total));
  _papplJobSubmitFile(job, filename);
  respond_with_job(client, job);
}

// A raster stream on a file, closed with it.
struct RasterFile {
  int fd = -1;
  cups_raster_t* raster = nullptr;
  explicit RasterFile(const char* path) : fd(open(path, O_RDONLY | O_CLOEXEC)) {
    if (fd >= 0) raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  }
  ~RasterFile() {
    if (raster != nullptr) cupsRasterClose(raster);
    if (fd >= 0) close(fd);
  }
  RasterFile(const RasterFile&) = delete;
  RasterFile& operator=(const RasterFile&) = delete;
};

struct OptionsDeleter {
  void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};
using Options = std::unique_ptr<pappl_pr_options_t, OptionsDeleter>;

// The document's page can be printed (PAPPL's checks on a client's page).
bool page_is_printable(pappl_job_t* job, const cups_page_header2_t& page, const pappl_pr_driver_data_t& driver) {
  const uint64_t lineBytes = (uint64_t{page.cupsWidth} * page.cupsBitsPerPixel + 7) / 8;
  if (page.cupsWidth == 0 || page.cupsHeight == 0 || (page.cupsBitsPerColor != 1 && page.cupsBitsPerColor != 8) ||
      page.cupsColorOrder != CUPS_ORDER_CHUNKED || page.cupsBytesPerLine != lineBytes ||
      page.cupsBytesPerLine > kMaxBytesPerLine) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Bad raster data.");
    return false;
  }
  if (page.cupsBitsPerPixel > 8 && (driver.color_supported & PAPPL_COLOR_MODE_COLOR) == 0) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Unsupported raster data.");
    return false;
  }
  return true;
}

// An 8-bit line to the driver's 1-bit one with the job's dither matrix.
void dither_line(const cups_page_header2_t& page, const pappl_pr_options_t& options, unsigned y,
                 const uint8_t* pixels, uint8_t* line) {
  const unsigned char* dither = options.dither[y & 15];
  std::memset(line, 0, options.header.cupsBytesPerLine);
  const bool blackIsHigh = page.cupsColorSpace == CUPS_CSPACE_K;
  for (unsigned x = 0; x < page.cupsWidth; ++x) {
    const bool black = blackIsHigh ? pixels[x] > dither[x & 15] : pixels[x] <= dither[x & 15];
    if (black) line[x / 8] |= uint8_t(0x80 >> (x & 7));
  }
}

// Hands one page's lines to the driver: a page longer than the driver's is
// cut, a shorter one padded with white; false when the document ends inside
// the page.
bool send_page_lines(pappl_job_t* job, cups_raster_t* raster, const cups_page_header2_t& page,
                     pappl_pr_options_t& options, const pappl_pr_driver_data_t& driver, pappl_device_t* device) {
  const cups_page_header2_t& out = options.header;
  const bool dithers = page.cupsBitsPerPixel == 8 && out.cupsBitsPerPixel == 1;
  const uint8_t white = page.cupsColorSpace == CUPS_CSPACE_K || page.cupsColorSpace == CUPS_CSPACE_CMYK ? 0x00 : 0xff;
  std::vector<uint8_t> pixels(std::max(out.cupsBytesPerLine, page.cupsBytesPerLine), white);
  std::vector<uint8_t> line(out.cupsBytesPerLine, 0);
  unsigned y = 0;
  for (; y < page.cupsHeight && y < out.cupsHeight && !papplJobIsCanceled(job); ++y) {
    if (cupsRasterReadPixels(raster, pixels.data(), page.cupsBytesPerLine) == 0) return false;
    if (dithers) dither_line(page, options, y, pixels.data(), line.data());
    driver.rwriteline_cb(job, &options, device, y, dithers ? line.data() : pixels.data());
  }
  if (papplJobIsCanceled(job)) return true;
  for (unsigned rest = y; rest < page.cupsHeight; ++rest)  // the client's lines past the driver's page
    if (cupsRasterReadPixels(raster, pixels.data(), page.cupsBytesPerLine) == 0) return false;
  std::fill(pixels.begin(), pixels.end(), white);
  std::fill(line.begin(), line.end(), 0);
  for (; y < out.cupsHeight; ++y) driver.rwriteline_cb(job, &options, device, y, dithers ? line.data() : pixels.data());
  return true;
}

}  // namespace

// Checks that PAPPL's calls reach the two definitions at the end of this
// file, and those of job_reception.h.
bool raster_spool_installed() {
  if (!job_reception_installed()) return false;
  if (dlsym(RTLD_DEFAULT, "_papplJobCopyDocumentData") == reinterpret_cast<void*>(&_papplJobCopyDocumentData) &&
      dlsym(RTLD_DEFAULT, "cupsRasterOpenIO") == reinterpret_cast<void*>(&cupsRasterOpenIO))
    return true;
  std::fprintf(stderr,
               "quillon-printer-app: PAPPL's document reception or raster reading is not this application's; "
               "refusing to start.\n");
  return false;
}

// Writes the start PAPPL read, then the rest of the client's request.
std::string spool_streamed_raster(pappl_job_t* job) {
  StreamedRaster* streamed = t_streamed;
  if (streamed == nullptr || streamed->job != job || streamed->read == nullptr || !streamed->whole) return "";
  char filename[1024];
  const int fd = papplJobOpenFile(job, filename, sizeof filename, nullptr, nullptr, "w");
  if (fd < 0) return "";
  http_t* http = papplClientGetHTTP(streamed->client);
  bool written = write_all(fd, streamed->start.data(), streamed->start.size());
  char buffer[16384];
  ssize_t got = 0;
  while (written && (got = httpRead2(http, buffer, sizeof buffer)) > 0) written = write_all(fd, buffer, size_t(got));
  if (close(fd) != 0) written = false;
  if (!written || got < 0) {
    unlink(filename);
    return "";
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Received the streamed raster into %s.", filename);
  return filename;
}

bool print_spooled_raster(pappl_job_t* job, pappl_device_t* device, void*) {
  pappl_pr_driver_data_t driver;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &driver);
  RasterFile file(papplJobGetFilename(job));
  cups_page_header2_t page;
  if (file.raster == nullptr || cupsRasterReadHeader2(file.raster, &page) == 0) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "The raster document has no page.");
    return false;
  }
  const unsigned pagesInHeader = page.cupsInteger[CUPS_RASTER_PWG_TotalPageCount];
  if (pagesInHeader > 0) papplJobSetImpressions(job, int(pagesInHeader));
  const auto options_for = [&] {
    return Options(papplJobCreatePrintOptions(job, unsigned(papplJobGetImpressions(job)), page.cupsBitsPerPixel > 8));
  };
  Options options = options_for();
  if (!options || !driver.rstartjob_cb(job, options.get(), device)) return false;
  bool ok = true;
  unsigned pageNumber = 0;
  do {
    if (papplJobIsCanceled(job)) break;
    ++pageNumber;
    papplJobSetImpressionsCompleted(job, 1);
    options = options_for();
    if (!options || !page_is_printable(job, page, driver)) {
      ok = false;
      break;
    }
    if (options->header.cupsBitsPerPixel >= 8 && page.cupsBitsPerPixel >= 8) options->header = page;
    if (!driver.rstartpage_cb(job, options.get(), device, pageNumber)) {
      ok = false;
      break;
    }
    const bool whole = send_page_lines(job, file.raster, page, *options, driver, device);
    if (!driver.rendpage_cb(job, options.get(), device, pageNumber) || !whole) {
      if (!whole) papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
      ok = false;
      break;
    }
  } while (cupsRasterReadHeader2(file.raster, &page) != 0);
  if (!driver.rendjob_cb(job, options.get(), device)) return false;
  if (ok && pagesInHeader == 0) papplJobSetImpressions(job, int(pageNumber));
  return ok;
}

}  // namespace app

// PAPPL's reception of a job's document: raster for a busy printer is
// spooled, everything else is PAPPL's (which prints raster for an idle
// printer as it arrives, on this thread). Cancels of the job are held back
// meanwhile (job_reception.h); a job canceled before its document came gets
// nothing queued.
extern "C" void _papplJobCopyDocumentData(pappl_client_t* client, pappl_job_t* job) {
  using Copy = void (*)(pappl_client_t*, pappl_job_t*);
  static const Copy pappl_copy = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "_papplJobCopyDocumentData"));
  // Ends the reception however the document went (queued, streamed, refused).
  struct Reception {
    pappl_job_t* job;
    ~Reception() { app::end_reception(job); }
  } reception{job};
  if (!app::begin_reception(job)) {
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Canceled before its document came: the document is dropped.");
    _papplClientFlushDocumentData(client);
    return app::respond_with_job(client, job);
  }
  if (app::spools_document(job)) return app::spool_document(client, job);
  if (pappl_copy == nullptr) return;
  if (!app::is_raster(job)) return pappl_copy(client, job);
  // The printer's turn for the whole stream (PAPPL's start to its end of
  // the job); a job thread of the printer holding it: spooled behind it.
  const app::PrinterTurn turn(papplPrinterGetID(papplJobGetPrinter(job)));
  if (!turn.held()) return app::spool_document(client, job);
  app::StreamedRaster streamed(client, job);
  app::JobDeviceScope scope(papplPrinterGetSystem(papplJobGetPrinter(job)));  // (PAPPL opens the job's device)
  app::t_streamed = &streamed;
  pappl_copy(client, job);
  app::t_streamed = nullptr;
}

// libcups' raster reading: the stream PAPPL reads on this thread for a
// streamed job is read through read_and_copy; any other as libcups does.
extern "C" cups_raster_t* cupsRasterOpenIO(cups_raster_iocb_t iocb, void* ctx, cups_mode_t mode) {
  using OpenIO = cups_raster_t* (*)(cups_raster_iocb_t, void*, cups_mode_t);
  static const OpenIO cups_open = reinterpret_cast<OpenIO>(dlsym(RTLD_NEXT, "cupsRasterOpenIO"));
  if (cups_open == nullptr) return nullptr;
  if (mode == CUPS_RASTER_READ) app::raster_stream_opened();  // (job_reception.h)
  app::StreamedRaster* streamed = app::t_streamed;
  if (streamed == nullptr || mode != CUPS_RASTER_READ || streamed->read != nullptr ||
      ctx != papplClientGetHTTP(streamed->client))
    return cups_open(iocb, ctx, mode);
  streamed->read = iocb;
  streamed->context = ctx;
  return cups_open(app::read_and_copy, streamed, mode);
}
