// PNG and JPEG documents: checked, decoded row by row and laid on the label.
//
// PAPPL 1.3.1 prints images itself (its filters for image/png and
// image/jpeg to image/pwg-raster): it decodes the whole image into memory
// first, with no bound below its own 16384 x 16384 pixels, so a small file
// whose header claims a huge image holds the printer for minutes; it then
// prints the image once per copy. PAPPL looks for a filter to the driver's
// own format before its filters to raster, so this one, registered for
// each language's format, takes PNG and JPEG jobs instead: the header is
// checked before any pixel is decoded, the rows are laid straight onto the
// label page as they come (nearest pixel, turned as placed), and the label
// carries the copies.
#include "app/jobs/image_filter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "app/drivers/driver.h"
#include "app/jobs/image_decode.h"
#include "app/jobs/job_requeue.h"
#include "app/jobs/job_start.h"
#include "app/jobs/label_job.h"
#include "app/jobs/stop_signal.h"

namespace app {

namespace {

struct OptionsDeleter {
  void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};
using PrintOptions = std::unique_ptr<pappl_pr_options_t, OptionsDeleter>;

// a * b / c rounded up, for placement sizes (no overflow below 2^32 each).
uint64_t ceil_ratio(uint64_t a, uint64_t b, uint64_t c) { return (a * b + c - 1) / c; }

// a * b / c to the nearest whole, at least 1.
uint32_t scaled(uint64_t a, uint64_t b, uint64_t c) { return uint32_t(std::max<uint64_t>(1, (a * b + c / 2) / c)); }

// "auto" and "auto-fit" decided: fit or fill when the image's natural size
// (or an unknown one) exceeds the printable area, else none.
Scaling decide_scaling(pappl_scaling_t asked, bool sizeKnown, bool larger, bool borderless) {
  switch (asked) {
    case PAPPL_SCALING_FILL:
      return Scaling::Fill;
    case PAPPL_SCALING_FIT:
      return Scaling::Fit;
    case PAPPL_SCALING_NONE:
      return Scaling::None;
    case PAPPL_SCALING_AUTO_FIT:
      return !sizeKnown || larger ? Scaling::Fit : Scaling::None;
    default:  // auto
      return !sizeKnown || larger ? (borderless ? Scaling::Fill : Scaling::Fit) : Scaling::None;
  }
}

// The quarter turns of a job's orientation-requested; -1 when it names none.
int job_quarter_turns(pappl_job_t* job) {
  ipp_attribute_t* attr = papplJobGetAttribute(job, "orientation-requested");
  switch (attr != nullptr ? ippGetInteger(attr, 0) : 0) {
    case IPP_ORIENT_PORTRAIT:
      return 0;
    case IPP_ORIENT_LANDSCAPE:
      return 1;
    case IPP_ORIENT_REVERSE_PORTRAIT:
      return 2;
    case IPP_ORIENT_REVERSE_LANDSCAPE:
      return 3;
    default:
      return -1;
  }
}

// Lays decoded rows (dw x dh pixels) onto the page as placed: every dot of
// the visible part takes its nearest pixel once.
class ImageLayer {
 public:
  ImageLayer(GrayPage& page, const ImagePlacement& placement, uint32_t dw, uint32_t dh)
      : page_(page), place_(placement), dw_(dw), dh_(dh) {
    turned_ = placement.quarterTurns % 2 == 1;
    // Along the page rows (x): a sample column per visible page column for
    // upright images; along the page columns (y) for turned ones.
    firstX_ = uint32_t(std::clamp<int64_t>(placement.x, 0, page.width()));
    endX_ = uint32_t(std::clamp<int64_t>(placement.x + placement.width, 0, page.width()));
    firstY_ = uint32_t(std::clamp<int64_t>(placement.y, 0, page.rows()));
    endY_ = uint32_t(std::clamp<int64_t>(placement.y + placement.length, 0, page.rows()));
    if (!turned_) {
      for (uint32_t X = firstX_; X < endX_; ++X) {
        const uint32_t tu = uint32_t(uint64_t(X - placement.x) * dw_ / placement.width);
        samples_.push_back(placement.quarterTurns == 0 ? tu : dw_ - 1 - tu);
      }
      // A picture at its size (a label made for the printer): a row is a copy.
      oneToOne_ = !samples_.empty() && samples_.back() - samples_.front() == samples_.size() - 1;
    } else {
      for (uint32_t Y = firstY_; Y < endY_; ++Y) {
        const uint32_t tv = uint32_t(uint64_t(Y - placement.y) * dw_ / placement.length);
        samples_.push_back(placement.quarterTurns == 1 ? dw_ - 1 - tv : tv);
      }
    }
  }

  // Image row sy becomes page rows (upright) or page columns (turned).
  void put_row(uint32_t sy, const uint8_t* gray) {
    if (!turned_) {
      const uint32_t tv = place_.quarterTurns == 0 ? sy : dh_ - 1 - sy;
      const int64_t from = place_.y + int64_t(ceil_ratio(tv, place_.length, dh_));
      const int64_t to = place_.y + int64_t(ceil_ratio(tv + 1, place_.length, dh_));
      for (int64_t Y = std::max<int64_t>(from, firstY_); Y < std::min<int64_t>(to, endY_); ++Y) {
        uint8_t* row = page_.blank_row();
        if (oneToOne_)
          std::memcpy(row + firstX_, gray + samples_.front(), samples_.size());
        else
          for (size_t i = 0; i < samples_.size(); ++i) row[firstX_ + i] = gray[samples_[i]];
        page_.put_gray_row(uint32_t(Y), row, page_.width(), false);
      }
      return;
    }
    const uint32_t tu = place_.quarterTurns == 1 ? sy : dh_ - 1 - sy;
    const int64_t from = place_.x + int64_t(ceil_ratio(tu, place_.width, dh_));
    const int64_t to = place_.x + int64_t(ceil_ratio(tu + 1, place_.width, dh_));
    for (int64_t X = std::max<int64_t>(from, firstX_); X < std::min<int64_t>(to, endX_); ++X)
      for (size_t i = 0; i < samples_.size(); ++i) page_.row(firstY_ + uint32_t(i))[X] = gray[samples_[i]];
  }

 private:
  GrayPage& page_;
  ImagePlacement place_;
  uint32_t dw_, dh_;
  bool turned_ = false;
  bool oneToOne_ = false;  // samples_ are consecutive columns
  uint32_t firstX_ = 0, endX_ = 0, firstY_ = 0, endY_ = 0;
  std::vector<uint32_t> samples_;
};

}  // namespace

bool image_fits(pappl_job_t* job, const ImageInfo& info) {
  if (info.width == 0 || info.height == 0 || info.width > kMaxImageSide || info.height > kMaxImageSide ||
      uint64_t{info.width} * info.height > kMaxImagePixels) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "Image of %ux%u pixels is far larger than any label (at most %u pixels a side, %llu in all).",
                       info.width, info.height, kMaxImageSide, static_cast<unsigned long long>(kMaxImagePixels));
    return false;
  }
  return true;
}

namespace {

constexpr size_t kReadBuffer = 256 * 1024;

// The decoder of the job's file, its header read and checked; null when
// the job ends here (reason and message set).
std::unique_ptr<ImageDecoder> open_image(pappl_job_t* job, const char* path, ImageInfo& info) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    papplJobSetMessage(job, "Unable to open the document: %s.", std::strerror(errno));
    return nullptr;
  }
  // The decoders read in small pieces; a larger stdio buffer reads the
  // document with a few system calls instead of one per 4 KiB.
  std::setvbuf(file, nullptr, _IOFBF, kReadBuffer);
  const bool png = std::strcmp(papplJobGetFormat(job), "image/png") == 0;
  std::unique_ptr<ImageDecoder> decoder = png ? png_decoder(file) : jpeg_decoder(file);
  if (!decoder->read_header(info)) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "%s", decoder->error().c_str());
    return nullptr;
  }
  if (!image_fits(job, info)) return nullptr;
  return decoder;
}

}  // namespace

PlacementRequest placement_request(pappl_job_t* job, const pappl_pr_options_t& options, const ImageInfo& info) {
  const uint32_t resolution = uint32_t(options.printer_resolution[0]);
  auto dots = [resolution](int hundredthsMm) { return uint32_t(std::max(0, hundredthsMm)) * resolution / 2540; };
  return PlacementRequest{options.header.cupsWidth,
                          options.header.cupsHeight,
                          dots(options.media.left_margin),
                          dots(options.media.top_margin),
                          dots(options.media.right_margin),
                          dots(options.media.bottom_margin),
                          resolution,
                          info.width,
                          info.height,
                          info.xPpi,
                          info.yPpi,
                          options.print_scaling,
                          job_quarter_turns(job)};
}

namespace {

// Tells the job why its image could not be decoded; a stop (a cancel, the
// server stopping) is left to the caller.
void tell_decode_failure(pappl_job_t* job, const ImageDecoder& decoder) {
  switch (decoder.failure()) {
    case DecodeFailure::kDamaged:
      papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
      break;
    case DecodeFailure::kTooCostly:
      papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
      break;
    case DecodeFailure::kStopped: return;
  }
  papplJobSetMessage(job, "%s", decoder.error().c_str());
}

}  // namespace

bool lay_image(pappl_job_t* job, ImageDecoder& decoder, const ImagePlacement& placement, GrayPage& page) {
  const bool turned = placement.quarterTurns % 2 == 1;
  uint32_t width = 0, height = 0;
  if (!decoder.start(turned ? placement.length : placement.width, turned ? placement.width : placement.length, width,
                     height)) {
    tell_decode_failure(job, decoder);
    return decoder.failure() == DecodeFailure::kStopped && papplJobIsCanceled(job);
  }
  ImageLayer layer(page, placement, width, height);
  std::vector<uint8_t> row(width);
  for (uint32_t y = 0; y < height; ++y) {
    if (y % 64 == 0 && papplJobIsCanceled(job)) return true;
    if (!decoder.read_row(row.data())) {
      tell_decode_failure(job, decoder);
      return decoder.failure() == DecodeFailure::kStopped && papplJobIsCanceled(job);
    }
    layer.put_row(y, row.data());
  }
  return true;
}

// Turns as asked (or as the image's shape suggests), then scales.
ImagePlacement place_image(const PlacementRequest& r) {
  ImagePlacement p;
  if (r.quarterTurns >= 0)
    p.quarterTurns = r.quarterTurns % 4;
  else  // a wide image on a tall label, or a tall one on a wide label, is turned
    p.quarterTurns = (r.imageWidth > r.imageHeight && r.labelWidth < r.labelLength) ||
                             (r.imageWidth < r.imageHeight && r.labelWidth > r.labelLength)
                         ? 1
                         : 0;
  const bool turned = p.quarterTurns % 2 == 1;
  const uint64_t tw = turned ? r.imageHeight : r.imageWidth;
  const uint64_t th = turned ? r.imageWidth : r.imageHeight;
  const double xPpi = turned ? r.yPpi : r.xPpi;
  const double yPpi = turned ? r.xPpi : r.yPpi;
  const int64_t areaX = r.marginLeft, areaY = r.marginTop;
  const uint64_t areaW = std::max<int64_t>(1, int64_t(r.labelWidth) - r.marginLeft - r.marginRight);
  const uint64_t areaH = std::max<int64_t>(1, int64_t(r.labelLength) - r.marginTop - r.marginBottom);

  // The natural size in dots; one pixel a dot when the image does not say.
  const bool sizeKnown = xPpi > 0 && yPpi > 0;
  const uint32_t naturalW = sizeKnown ? uint32_t(std::max(1.0, tw * r.resolution / xPpi + 0.5)) : uint32_t(tw);
  const uint32_t naturalH = sizeKnown ? uint32_t(std::max(1.0, th * r.resolution / yPpi + 0.5)) : uint32_t(th);
  const bool borderless = r.marginLeft == 0 && r.marginTop == 0 && r.marginRight == 0 && r.marginBottom == 0;
  const Scaling scaling = decide_scaling(r.scaling, sizeKnown, naturalW > areaW || naturalH > areaH, borderless);

  switch (scaling) {
    case Scaling::Fit:  // the whole image, as large as the printable area takes
      p.width = uint32_t(areaW);
      p.length = scaled(th, areaW, tw);
      if (p.length > areaH) {
        p.length = uint32_t(areaH);
        p.width = scaled(tw, areaH, th);
      }
      break;
    case Scaling::Fill: {  // the whole label covered, the image cropped
      p.width = r.labelWidth;
      p.length = scaled(th, r.labelWidth, tw);
      if (p.length < r.labelLength) {
        p.length = r.labelLength;
        p.width = scaled(tw, r.labelLength, th);
      }
      p.x = (int64_t(r.labelWidth) - p.width) / 2;
      p.y = (int64_t(r.labelLength) - p.length) / 2;
      return p;
    }
    case Scaling::None:
      p.width = naturalW;
      p.length = naturalH;
      break;
  }
  p.x = areaX + (int64_t(areaW) - p.width) / 2;
  p.y = areaY + (int64_t(areaH) - p.length) / 2;
  return p;
}

// One label from the image, printed as many times as the job's copies.
bool print_image(pappl_job_t* job, pappl_device_t* device, void*) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const LabelLanguage* language = find_language(papplPrinterGetDriverName(printer));
  PrintOptions options(papplJobCreatePrintOptions(job, 1, false));
  if (language == nullptr || !options) return false;
  // A job canceled before it started has no document file any more.
  const char* path = papplJobGetFilename(job);
  if (path == nullptr) return papplJobIsCanceled(job);
  ImageInfo info;
  std::unique_ptr<ImageDecoder> decoder = open_image(job, path, info);
  if (!decoder) return false;
  papplJobSetImpressions(job, 1);

  const JobStart start = start_job_output(job, device, JobWork::kConverts);
  if (start.result != JobStartResult::kPrint) return job_start_return(job, start);
  apply_kept_options(job, *options);  // a job submitted again after a restart

  LabelJob labels(*language, resolve_job_settings(*language, job_choices(job, *options)), device,
                  papplPrinterGetID(printer));
  const ImagePlacement placement = place_image(placement_request(job, *options, info));
  if (!start_label_page(job, labels, options->header, rows_laid(placement))) return false;
  // A cancel or the server stopping is seen within the decoding too (a
  // progressive JPEG is read whole before its first row).
  decoder->set_stop_check([job] { return papplJobIsCanceled(job) || job_must_stop(job); });
  if (!lay_image(job, *decoder, placement, labels.page)) {
    // Nothing was sent: the job is kept for the next start.
    if (decoder->failure() == DecodeFailure::kStopped) interrupted_before_output(job);
    return false;
  }
  if (!finish_label_page(job, labels)) return false;
  if (!papplJobIsCanceled(job)) papplJobSetImpressionsCompleted(job, 1);
  return true;
}

}  // namespace app
