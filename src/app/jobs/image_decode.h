// PNG and JPEG documents read row by row as 8-bit gray (255 white).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace app {

// A JPEG of several scans (progressive, or a scan per component) is decoded
// into a buffer of the whole image's coefficients (2 bytes a pixel of each
// component) before its first row, and every scan passes over that buffer.
// Ordinary encoders write at most a dozen scans; a file may repeat a
// nearly empty scan at almost no cost in bytes (30,000 scans in 1.2 MB held
// a core for 20 s). Beyond either bound the image is refused as unprintable:
// the coefficients of a 4 x 6 in color picture at 600 dpi (52 MB) are within.
constexpr int kMaxJpegScans = 100;
constexpr uint64_t kMaxJpegCoefficientBytes = uint64_t(64) << 20;

// Why a decoder stopped short of the image's end.
enum class DecodeFailure {
  kDamaged,    // no readable image of its kind (cut short, corrupt data)
  kTooCostly,  // readable, but beyond the work or memory an image may take
  kStopped,    // its stop check asked it to (a cancel, the server stopping)
};

// What an image's header says, before any pixel is decoded.
struct ImageInfo {
  uint32_t width = 0;   // pixels
  uint32_t height = 0;
  double xPpi = 0;      // pixels per inch, 0 when the file does not say
  double yPpi = 0;
};

// One image file being decoded from its first row to its last.
class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // Reads the header only. False (with error()) for a file that is not a
  // readable image of its kind.
  virtual bool read_header(ImageInfo& info) = 0;
  // Starts decoding. A decoder may deliver fewer rows and columns than the
  // header says (JPEG decodes at 1/2, 1/4 or 1/8 size when that still gives
  // at least wantWidth x wantHeight); width and height are what read_row
  // delivers. False (with error()) when it cannot.
  virtual bool start(uint32_t wantWidth, uint32_t wantHeight, uint32_t& width, uint32_t& height) = 0;
  // The next row as width gray samples (0 black, 255 white; transparency
  // laid over white). False (with error()) for a damaged file.
  virtual bool read_row(uint8_t* gray) = 0;
  const std::string& error() const { return error_; }
  DecodeFailure failure() const { return failure_; }
  // A check the decoder asks now and then within a long step (JPEG: while
  // it reads scans and rows); true ends the decoding (kStopped).
  void set_stop_check(std::function<bool()> check) { stopCheck_ = std::move(check); }

 protected:
  bool stop_requested() const { return stopCheck_ && stopCheck_(); }
  std::string error_;
  DecodeFailure failure_ = DecodeFailure::kDamaged;
  std::function<bool()> stopCheck_;
};

// Decoders of an open file, which they close.
std::unique_ptr<ImageDecoder> png_decoder(FILE* file);
std::unique_ptr<ImageDecoder> jpeg_decoder(FILE* file);

}  // namespace app
