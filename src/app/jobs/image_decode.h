// PNG and JPEG documents read row by row as 8-bit gray (255 white).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace app {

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

 protected:
  std::string error_;
};

// Decoders of an open file, which they close.
std::unique_ptr<ImageDecoder> png_decoder(FILE* file);
std::unique_ptr<ImageDecoder> jpeg_decoder(FILE* file);

}  // namespace app
