// PNG and JPEG documents read row by row as 8-bit gray (255 white).
//
// libpng and libjpeg report errors by longjmp to the setjmp of the call that
// failed; the functions holding a setjmp below keep no object with a
// destructor on their stack, so the jump skips nothing that must run.
#include "app/jobs/image_decode.h"

#include <jpeglib.h>
// (after jpeglib.h, which it needs)
#include <jerror.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace app {

namespace {

// Interlaced PNG rows are complete only after the last pass, so such an
// image is decoded whole first; this bounds that buffer (16 million pixels
// of gray and alpha, 32 MB).
constexpr uint64_t kMaxInterlacedPixels = 16u * 1000 * 1000;

// Gray laid over white by its alpha (0 transparent).
uint8_t over_white(uint8_t gray, uint8_t alpha) { return uint8_t((gray * alpha + 255 * (255 - alpha) + 127) / 255); }

class PngDecoder final : public ImageDecoder {
 public:
  explicit PngDecoder(FILE* file) : file_(file) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngDecoder() override {
    png_destroy_read_struct(&png_, &info_, nullptr);
    std::fclose(file_);
  }

  // IHDR and pHYs, read before any image data.
  bool read_header(ImageInfo& info) override {
    if (png_ == nullptr || info_ == nullptr) return fail("Not enough memory to read the PNG image.");
    if (setjmp(png_jmpbuf(png_))) return false;
    png_init_io(png_, file_);
#if defined(PNG_SKIP_sRGB_CHECK_PROFILE) && defined(PNG_SET_OPTION_SUPPORTED)
    png_set_option(png_, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
#endif
#if defined(PNG_IGNORE_ADLER32) && defined(PNG_SET_OPTION_SUPPORTED)
    // Every chunk's CRC is still checked; zlib's second checksum over the
    // same image data was an eighth of a label's decoding.
    png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    // The file is checked here against the label limits, not libpng's own.
    png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    png_read_info(png_, info_);
    info.width = png_get_image_width(png_, info_);
    info.height = png_get_image_height(png_, info_);
    info.xPpi = png_get_x_pixels_per_inch(png_, info_);
    info.yPpi = png_get_y_pixels_per_inch(png_, info_);
    width_ = info.width;
    height_ = info.height;
    return true;
  }

  // Asks libpng for 8-bit gray, with alpha when the image has transparency.
  bool start(uint32_t, uint32_t, uint32_t& width, uint32_t& height) override {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_expand(png_);  // palette to RGB, gray below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png_);
    if (png_get_color_type(png_, info_) & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(png_, 1, -1, -1);
    const int passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    channels_ = png_get_channels(png_, info_);
    if (channels_ != 1 && channels_ != 2) return fail("Unexpected PNG pixel layout.");
    width = width_;
    height = height_;
    if (passes > 1 && !read_interlaced()) return false;
    if (whole_.empty()) row_.resize(size_t(width_) * channels_);
    return true;
  }

  bool read_row(uint8_t* gray) override {
    const uint8_t* samples = nullptr;
    if (!whole_.empty()) {
      samples = whole_.data() + size_t(nextRow_) * width_ * channels_;
    } else {
      if (!read_next(row_.data())) return false;
      samples = row_.data();
    }
    ++nextRow_;
    if (channels_ == 1) {
      std::copy(samples, samples + width_, gray);
    } else {
      for (uint32_t x = 0; x < width_; ++x) gray[x] = over_white(samples[2 * x], samples[2 * x + 1]);
    }
    return true;
  }

 private:
  static void on_error(png_structp png, png_const_charp message) {
    static_cast<PngDecoder*>(png_get_error_ptr(png))->error_ = std::string("PNG image: ") + message;
    png_longjmp(png, 1);
  }
  static void on_warning(png_structp, png_const_charp) {}

  bool fail(const char* message, DecodeFailure failure = DecodeFailure::kDamaged) {
    failure_ = failure;
    error_ = message;
    return false;
  }

  bool read_next(uint8_t* row) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_row(png_, row, nullptr);
    return true;
  }

  // All passes of an interlaced image into one buffer.
  bool read_interlaced() {
    if (uint64_t{width_} * height_ > kMaxInterlacedPixels)
      return fail("Interlaced PNG image too large: save it without interlacing.", DecodeFailure::kTooCostly);
    whole_.resize(size_t(width_) * height_ * channels_);
    rows_.resize(height_);
    for (uint32_t y = 0; y < height_; ++y) rows_[y] = whole_.data() + size_t(y) * width_ * channels_;
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_image(png_, rows_.data());
    return true;
  }

  FILE* file_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t channels_ = 1;
  uint32_t nextRow_ = 0;
  std::vector<uint8_t> row_;
  std::vector<uint8_t> whole_;  // interlaced images only
  std::vector<png_bytep> rows_;
};

// libjpeg's warnings that mean the image data is damaged. libjpeg carries
// on after them with made-up data (a file cut short ends in rows of gray, a
// band across the label), so they end the decoding as errors do. The others
// (an unknown JFIF revision, stray bytes between segments, a bad ICC
// profile) leave the pixels as they are.
constexpr int kDamagingWarnings[] = {
    JWRN_JPEG_EOF,     JWRN_HIT_MARKER,     JWRN_HUFF_BAD_CODE,
    JWRN_MUST_RESYNC,  JWRN_NOT_SEQUENTIAL, JWRN_BOGUS_PROGRESSION,
#if JPEG_LIB_VERSION >= 70 || defined(D_ARITH_CODING_SUPPORTED)
    JWRN_ARITH_BAD_CODE,
#endif
};

// How many progress reports (one per row of blocks read, or per call
// reading rows) pass between two looks at the stop check.
constexpr unsigned kReportsPerStopCheck = 32;

// a rounded up to a multiple of b.
uint64_t round_up(uint64_t a, uint64_t b) { return (a + b - 1) / b * b; }

// The bytes of the coefficient buffer libjpeg keeps for a file of several
// scans, 0 for one of a single scan: a block of 64 coefficients per 8 x 8
// pixels of each component, its rows and columns of blocks rounded up to the
// component's sampling factors (jdcoefct.c). Known once the header is read.
uint64_t coefficient_bytes(const jpeg_decompress_struct& decoder) {
  if (!decoder.progressive_mode && decoder.comps_in_scan >= decoder.num_components) return 0;
  uint64_t bytes = 0;
  for (int c = 0; c < decoder.num_components; ++c) {
    const jpeg_component_info& component = decoder.comp_info[c];
    bytes += round_up(component.width_in_blocks, uint64_t(component.h_samp_factor)) *
             round_up(component.height_in_blocks, uint64_t(component.v_samp_factor)) * sizeof(JBLOCK);
  }
  return bytes;
}

class JpegDecoder;

// libjpeg's error manager with the place to jump back to.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  JpegDecoder* decoder;
};

// libjpeg's progress monitor of one decoder.
struct JpegProgress {
  jpeg_progress_mgr manager;
  JpegDecoder* decoder;
  unsigned reports;
};

class JpegDecoder final : public ImageDecoder {
 public:
  explicit JpegDecoder(FILE* file) : file_(file) {
    jpeg_std_error(&error_manager_.manager);
    error_manager_.manager.error_exit = on_error;
    error_manager_.manager.emit_message = on_message;
    error_manager_.decoder = this;
    decoder_.err = &error_manager_.manager;
    jpeg_create_decompress(&decoder_);
    // A backstop beside the check in start(): libjpeg (without a backing
    // store) fails an image buffer beyond this instead of allocating it.
    decoder_.mem->max_memory_to_use = long(kMaxJpegCoefficientBytes + (uint64_t(16) << 20));
    progress_.manager.progress_monitor = on_progress;
    progress_.decoder = this;
    decoder_.progress = &progress_.manager;
  }
  ~JpegDecoder() override {
    jpeg_destroy_decompress(&decoder_);
    std::fclose(file_);
  }

  bool read_header(ImageInfo& info) override {
    if (setjmp(error_manager_.back)) return false;
    jpeg_stdio_src(&decoder_, file_);
    jpeg_read_header(&decoder_, TRUE);
    if (decoder_.jpeg_color_space == JCS_CMYK || decoder_.jpeg_color_space == JCS_YCCK) {
      error_ = "CMYK JPEG images are not supported: save the image as RGB or gray.";
      return false;
    }
    info.width = decoder_.image_width;
    info.height = decoder_.image_height;
    // density_unit 1: dots per inch, 2: dots per cm, 0: an aspect ratio only.
    const double perInch = decoder_.density_unit == 1 ? 1.0 : decoder_.density_unit == 2 ? 2.54 : 0.0;
    info.xPpi = decoder_.X_density * perInch;
    info.yPpi = decoder_.Y_density * perInch;
    return true;
  }

  // Gray output at the smallest DCT scale that keeps the wanted size. (A
  // file of several scans is read whole here, before its first row.)
  bool start(uint32_t wantWidth, uint32_t wantHeight, uint32_t& width, uint32_t& height) override {
    if (setjmp(error_manager_.back)) return false;
    const uint64_t coefficients = coefficient_bytes(decoder_);
    if (coefficients > kMaxJpegCoefficientBytes) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "JPEG image of %ux%u pixels in several scans (progressive): decoding it takes %llu MB, more "
                    "than the %llu MB an image may take; save it as a baseline JPEG.",
                    decoder_.image_width, decoder_.image_height,
                    static_cast<unsigned long long>(coefficients >> 20),
                    static_cast<unsigned long long>(kMaxJpegCoefficientBytes >> 20));
      return fail(DecodeFailure::kTooCostly, text);
    }
    decoder_.out_color_space = JCS_GRAYSCALE;
    // The integer fast DCT: its rounding is far below what a print mode's
    // threshold or dither keeps of a gray level.
    decoder_.dct_method = JDCT_IFAST;
    decoder_.scale_num = 1;
    decoder_.scale_denom = 1;
    for (unsigned denom : {8u, 4u, 2u}) {
      const uint32_t w = (decoder_.image_width + denom - 1) / denom;
      const uint32_t h = (decoder_.image_height + denom - 1) / denom;
      if (w >= wantWidth && h >= wantHeight) {
        decoder_.scale_denom = denom;
        break;
      }
    }
    jpeg_start_decompress(&decoder_);
    width = decoder_.output_width;
    height = decoder_.output_height;
    return true;
  }

  bool read_row(uint8_t* gray) override {
    if (setjmp(error_manager_.back)) return false;
    JSAMPROW row = gray;
    if (jpeg_read_scanlines(&decoder_, &row, 1) != 1)
      return fail(DecodeFailure::kDamaged, "JPEG image: the file ends in the middle of the image.");
    return true;
  }

 private:
  bool fail(DecodeFailure failure, const char* message) {
    failure_ = failure;
    error_ = message;
    return false;
  }

  // Ends the libjpeg call under way: back to its setjmp, which returns
  // false. (Nothing on the stack between the two has a destructor.)
  [[noreturn]] static void jump_back(j_common_ptr common, DecodeFailure failure, const char* message) {
    auto* error = reinterpret_cast<JpegError*>(common->err);
    error->decoder->failure_ = failure;
    error->decoder->error_ = message;
    std::longjmp(error->back, 1);
  }

  // Jumps back with libjpeg's message of the current error or warning.
  [[noreturn]] static void jump_back_with_message(j_common_ptr common, DecodeFailure failure) {
    char text[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, text);
    char message[JMSG_LENGTH_MAX + 16];
    std::snprintf(message, sizeof message, "JPEG image: %s", text);
    jump_back(common, failure, message);
  }

  // An error: memory beyond the bound (the backstop), or a damaged file.
  [[noreturn]] static void on_error(j_common_ptr common) {
    const int code = common->err->msg_code;
    const bool memory = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
    jump_back_with_message(common, memory ? DecodeFailure::kTooCostly : DecodeFailure::kDamaged);
  }

  // Warnings (level -1) that mean damage end the decoding; trace messages
  // (0 and up) and the other warnings are dropped.
  static void on_message(j_common_ptr common, int level) {
    if (level >= 0) return;
    for (int code : kDamagingWarnings)
      if (common->err->msg_code == code) jump_back_with_message(common, DecodeFailure::kDamaged);
  }

  // Called by libjpeg while it reads: the scan count's bound, and the stop
  // check every kReportsPerStopCheck reports.
  static void on_progress(j_common_ptr common) {
    auto* progress = reinterpret_cast<JpegProgress*>(common->progress);
    if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > kMaxJpegScans) {
      char message[160];
      std::snprintf(message, sizeof message,
                    "JPEG image of more than %d scans: decoding it takes too long; save it as a baseline JPEG.",
                    kMaxJpegScans);
      jump_back(common, DecodeFailure::kTooCostly, message);
    }
    if (++progress->reports % kReportsPerStopCheck == 0 && progress->decoder->stop_requested())
      jump_back(common, DecodeFailure::kStopped, "The decoding was stopped.");
  }

  FILE* file_;
  JpegError error_manager_{};
  JpegProgress progress_{};
  jpeg_decompress_struct decoder_{};
};

}  // namespace

std::unique_ptr<ImageDecoder> png_decoder(FILE* file) { return std::make_unique<PngDecoder>(file); }
std::unique_ptr<ImageDecoder> jpeg_decoder(FILE* file) { return std::make_unique<JpegDecoder>(file); }

}  // namespace app
