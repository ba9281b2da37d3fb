// The web interface's picture of the last label a printer was sent.
//
// The label is what a client sent (names, addresses): its page and picture
// are shown to the same clients as the settings pages (access.cpp). A
// label is drawn once and the picture kept until the printer's next label;
// a label or graphic larger than the largest label the drivers offer is
// described, not drawn (a small raw document can claim a huge graphic).
#include "app/web/last_label_web.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <map>
#include <memory>
#include <mutex>

#include "app/web/last_label.h"
#include "label/interpreter.h"
#include "label_reader.h"

namespace app {

namespace {

// The largest label the drivers offer, 4.09 x 39 in (gray_page.h holds the
// same bound in dots at 203 dpi), at the printer's resolution.
constexpr double kLargestLabelWidthInches = 4.09;
constexpr double kLargestLabelLengthInches = 39.0;
constexpr int kDefaultDpi = 203;

struct LabelBound {
  int64_t widthDots;
  int64_t lengthDots;
  int dpi;
  int64_t mediaWidthDots;   // the printer's loaded media
  int64_t mediaLengthDots;
};

// The bound in dots at the printer's default resolution.
LabelBound largest_label(pappl_printer_t* printer) {
  pappl_pr_driver_data_t driver;
  papplPrinterGetDriverData(printer, &driver);
  const int xdpi = driver.x_default > 0 ? driver.x_default : kDefaultDpi;
  const int ydpi = driver.y_default > 0 ? driver.y_default : kDefaultDpi;
  const pappl_media_col_t& media = driver.media_default;
  return {int64_t(std::ceil(kLargestLabelWidthInches * xdpi)), int64_t(std::ceil(kLargestLabelLengthInches * ydpi)),
          xdpi, int64_t(media.size_width) * xdpi / 2540, int64_t(media.size_length) * ydpi / 2540};
}

// A drawn (or described) last label, kept until the printer's next label.
struct Picture {
  uint64_t generation = 0;
  bool found = false;          // a label was read
  bool drawn = false;          // png holds its picture
  std::string summary;
  std::vector<uint8_t> png;
};

// One drawing at a time: parallel requests for a new label draw it once.
// (Drawing calls no PAPPL function.)
std::mutex g_drawLock;
std::map<int, std::shared_ptr<const Picture>> g_pictures;

// libpng's output callback: append to the vector.
void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Encodes a 1-bit picture (1 = black) as a gray PNG in memory.
bool encode_png(const preview::Image& image, std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_png_bytes, nullptr);
  png_set_IHDR(png, info, image.width, image.height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_invert_mono(png);
  const size_t stride = preview::image_stride(image);
  for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.bits.data() + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Paths of a printer's page and picture.
std::string page_path(pappl_printer_t* printer, const char* leaf) {
  char path[1024];
  papplPrinterGetPath(printer, leaf, path, sizeof path);
  return path;
}

// The printer's last label drawn, from the kept picture when it is current.
std::shared_ptr<const Picture> picture_of(pappl_printer_t* printer) {
  const int id = papplPrinterGetID(printer);
  const LabelBound bound = largest_label(printer);
  std::lock_guard<std::mutex> hold(g_drawLock);
  const uint64_t generation = last_label_generation(id);
  auto& kept = g_pictures[id];
  if (kept != nullptr && kept->generation == generation) return kept;
  auto picture = std::make_shared<Picture>();
  picture->generation = generation;
  picture->drawn = draw_last_label(last_label(id), bound.widthDots, bound.lengthDots, picture->png, picture->summary,
                                   bound.dpi, bound.mediaWidthDots, bound.mediaLengthDots);
  picture->found = !picture->summary.empty();
  kept = picture;
  return kept;
}

// GET .../last-label.png: the picture, or 404 when there is none.
bool serve_picture(pappl_client_t* client, void* data) {
  auto* printer = static_cast<pappl_printer_t*>(data);
  if (!papplClientHTMLAuthorize(client)) return true;
  const std::shared_ptr<const Picture> picture = picture_of(printer);
  if (!picture->drawn) return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "image/png", 0, picture->png.size())) return false;
  http_t* http = papplClientGetHTTP(client);
  httpWrite2(http, reinterpret_cast<const char*>(picture->png.data()), picture->png.size());
  httpFlushWrite(http);
  return true;
}

// GET .../last-label: the printer's page with the picture and its description.
bool serve_page(pappl_client_t* client, void* data) {
  auto* printer = static_cast<pappl_printer_t*>(data);
  if (!papplClientHTMLAuthorize(client)) return true;
  const std::shared_ptr<const Picture> picture = picture_of(printer);
  papplClientHTMLPrinterHeader(client, printer, "Last Label", 0, nullptr, nullptr);
  papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\">\n");
  if (picture->found) {
    papplClientHTMLPuts(client, "<p id=\"last-label-summary\">");
    papplClientHTMLEscape(client, picture->summary.c_str(), picture->summary.size());
    papplClientHTMLPuts(client, "</p>\n");
  }
  if (picture->drawn) {
    const std::string path = page_path(printer, "last-label.png");
    papplClientHTMLPuts(client, "<p><img id=\"last-label\" style=\"border: thin solid #999; max-width: 100%;\" src=\"");
    papplClientHTMLEscape(client, path.c_str(), path.size());
    papplClientHTMLPuts(client, "\" alt=\"Last label sent to the printer\"></p>\n");
  } else if (!picture->found) {
    papplClientHTMLPuts(client, "<p id=\"last-label-summary\">No label has been sent to this printer since the "
                                "server started.</p>\n");
  }
  papplClientHTMLPuts(client, "</div></div>\n");
  papplClientHTMLPrinterFooter(client);
  return true;
}

// Whether the stream is ZPL: its first non-blank bytes are a ZPL command.
bool is_zpl_stream(const std::vector<uint8_t>& stream) {
  for (uint8_t byte : stream) {
    if (byte == ' ' || byte == '\r' || byte == '\n' || byte == '\t') continue;
    return byte == '^' || byte == '~';
  }
  return false;
}

// The most labels drawn for the Last Label picture: a stream of more is
// drawn from its last ^XA alone (its formats and graphics stored earlier
// then missing), so that a small stream of empty labels cannot keep a web
// request drawing for minutes.
constexpr size_t kMaxLabelsDrawn = 200;
// The most ZPL drawn for the picture: the interpreter holds every command
// while it draws (about 30 bytes for each byte of a stream of commands).
constexpr size_t kMaxZplDrawnBytes = size_t{2} << 20;

// Where the stream's last ^XA starts, when it has more than kMaxLabelsDrawn; else 0.
size_t last_label_start(const std::vector<uint8_t>& stream) {
  size_t count = 0, last = 0;
  for (size_t i = 0; i + 2 < stream.size(); ++i)
    if (stream[i] == '^' && (stream[i + 1] | 0x20) == 'x' && (stream[i + 2] | 0x20) == 'a') ++count, last = i;
  return count > kMaxLabelsDrawn ? last : 0;
}

// Draws the last label of a ZPL stream with the interpreter, on the media
// (bounded by the largest label), keeping only the last picture drawn.
bool draw_zpl_last_label(const std::vector<uint8_t>& stream, int64_t maxWidthDots, int64_t maxLengthDots, int dpi,
                         int64_t mediaWidthDots, int64_t mediaLengthDots, std::vector<uint8_t>& png,
                         std::string& summary) {
  label::RenderOptions options;
  options.dots_per_mm = dpi / 25.4;
  options.width_dots = int(std::clamp<int64_t>(mediaWidthDots, 1, maxWidthDots));
  options.height_dots = int(std::clamp<int64_t>(mediaLengthDots, 1, maxLengthDots));
  options.max_pictures_per_label = 1;
  label::LabelPicture last;
  int labels = 0;
  options.picture_sink = [&last, &labels](label::LabelPicture& picture) {
    ++labels;
    last = std::move(picture);
    return true;
  };
  const size_t start = last_label_start(stream);
  if (stream.size() - start > kMaxZplDrawnBytes) {
    summary = "ZPL label of " + std::to_string(stream.size() - start) + " bytes (not drawn: over " +
              std::to_string(kMaxZplDrawnBytes >> 20) + " MB of ZPL)";
    return false;
  }
  label::render_zpl(stream.data() + start, stream.size() - start, options);  // the pictures went to the sink
  if (labels == 0) return false;
  summary = "ZPL label " + std::to_string(last.label) + " of " + std::to_string(labels) + ", " +
            std::to_string(options.width_dots) + " x " + std::to_string(options.height_dots) + " dots at " +
            std::to_string(dpi) + " dpi" + (last.inverted ? " inverted" : "") + ", quantity " +
            std::to_string(last.quantity);
  if (start > 0) summary += " (drawn alone: over " + std::to_string(kMaxLabelsDrawn) + " labels in the stream)";
  if (!last.messages.empty())
    summary += " (" + std::to_string(last.messages.size()) + " not drawn as written: " + last.messages.front().text + ")";
  if (last.bitmap.width == 0 || last.bitmap.height == 0) return false;
  preview::Image image;
  image.width = uint32_t(last.bitmap.width);
  image.height = uint32_t(last.bitmap.height);
  image.bits = std::move(last.bitmap.bits);  // the same rows: packed, most significant bit leftmost, 1 = ink
  return image.bits.size() >= preview::image_stride(image) * image.height && encode_png(image, png);
}

}  // namespace

// Reads the stream with the preview reader and draws its last label, or
// describes it when it is larger than the bound.
bool draw_last_label(const std::vector<uint8_t>& stream, int64_t maxWidthDots, int64_t maxLengthDots,
                     std::vector<uint8_t>& png, std::string& summary, int dpi, int64_t mediaWidthDots,
                     int64_t mediaLengthDots) {
  if (stream.empty()) return false;
  if (is_zpl_stream(stream))
    return draw_zpl_last_label(stream, maxWidthDots, maxLengthDots, dpi, mediaWidthDots, mediaLengthDots, png, summary);
  const uint64_t maxGraphic = uint64_t((maxWidthDots + 7) / 8) * uint64_t(maxLengthDots);
  const preview::StreamReport report = preview::read_label_stream(stream.data(), stream.size(), maxGraphic);
  if (report.labels.empty()) return false;
  const preview::Label& label = report.labels.back();
  summary = preview::summary_line(label);
  if (label.widthDots > maxWidthDots || label.heightDots > maxLengthDots || (label.hasGraphic && !label.decoded)) {
    summary += " (not drawn: larger than the largest label, " + std::to_string(maxWidthDots) + " x " +
               std::to_string(maxLengthDots) + " dots, or its graphic could not be read)";
    return false;
  }
  const preview::Image picture = preview::render_label(label);
  if (picture.width == 0 || picture.height == 0) return false;
  return encode_png(picture, png);
}

void add_last_label_pages(pappl_printer_t* printer) {
  pappl_system_t* system = papplPrinterGetSystem(printer);
  const std::string page = page_path(printer, "last-label");
  papplSystemAddResourceCallback(system, page.c_str(), "text/html", serve_page, printer);
  papplSystemAddResourceCallback(system, page_path(printer, "last-label.png").c_str(), "image/png", serve_picture,
                                 printer);
  papplPrinterAddLink(printer, "Last Label", page.c_str(), PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS);
}


}  // namespace app
