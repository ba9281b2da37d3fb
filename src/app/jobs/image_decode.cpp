// PNG and JPEG documents read row by row as 8-bit gray (255 white).
//
// libpng and libjpeg report errors by longjmp to the setjmp of the call that
// failed; the functions holding a setjmp below keep no object with a
// destructor on their stack, so the jump skips nothing that must run.
#include "app/jobs/image_decode.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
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

  bool fail(const char* message) {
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
      return fail("Interlaced PNG image too large: save it without interlacing.");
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

// libjpeg's error manager with the place to jump back to.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  std::string* message;
};

class JpegDecoder final : public ImageDecoder {
 public:
  explicit JpegDecoder(FILE* file) : file_(file) {
    jpeg_std_error(&error_manager_.manager);
    error_manager_.manager.error_exit = on_error;
    error_manager_.manager.output_message = [](j_common_ptr) {};
    error_manager_.message = &error_;
    decoder_.err = &error_manager_.manager;
    jpeg_create_decompress(&decoder_);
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

  // Gray output at the smallest DCT scale that keeps the wanted size.
  bool start(uint32_t wantWidth, uint32_t wantHeight, uint32_t& width, uint32_t& height) override {
    if (setjmp(error_manager_.back)) return false;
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
    if (jpeg_read_scanlines(&decoder_, &row, 1) != 1) {
      error_ = "JPEG image: the file ends in the middle of the image.";
      return false;
    }
    return true;
  }

 private:
  static void on_error(j_common_ptr common) {
    auto* error = reinterpret_cast<JpegError*>(common->err);
    char text[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, text);
    *error->message = std::string("JPEG image: ") + text;
    std::longjmp(error->back, 1);
  }

  FILE* file_;
  JpegError error_manager_{};
  jpeg_decompress_struct decoder_{};
};

}  // namespace

std::unique_ptr<ImageDecoder> png_decoder(FILE* file) { return std::make_unique<PngDecoder>(file); }
std::unique_ptr<ImageDecoder> jpeg_decoder(FILE* file) { return std::make_unique<JpegDecoder>(file); }

}  // namespace app
