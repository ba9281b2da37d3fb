// The web interface's picture of the last label a printer was sent.
#include "app/web/last_label_web.h"

#include <png.h>

#include <csetjmp>

#include "app/web/last_label.h"
#include "label_reader.h"

namespace app {

namespace {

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

// GET .../last-label.png: the picture, or 404 before the first label.
bool serve_picture(pappl_client_t* client, void* data) {
  auto* printer = static_cast<pappl_printer_t*>(data);
  std::vector<uint8_t> png;
  std::string summary;
  if (!draw_last_label(last_label(papplPrinterGetID(printer)), png, summary))
    return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "image/png", 0, png.size())) return false;
  http_t* http = papplClientGetHTTP(client);
  httpWrite2(http, reinterpret_cast<const char*>(png.data()), png.size());
  httpFlushWrite(http);
  return true;
}

// GET .../last-label: the printer's page with the picture and its description.
bool serve_page(pappl_client_t* client, void* data) {
  auto* printer = static_cast<pappl_printer_t*>(data);
  std::vector<uint8_t> png;
  std::string summary;
  const bool drawn = draw_last_label(last_label(papplPrinterGetID(printer)), png, summary);
  papplClientHTMLPrinterHeader(client, printer, "Last Label", 0, nullptr, nullptr);
  papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\">\n");
  if (drawn) {
    papplClientHTMLPuts(client, "<p id=\"last-label-summary\">");
    papplClientHTMLEscape(client, summary.c_str(), summary.size());
    papplClientHTMLPuts(client, "</p>\n");
    const std::string picture = page_path(printer, "last-label.png");
    papplClientHTMLPuts(client, "<p><img id=\"last-label\" style=\"border: thin solid #999; max-width: 100%;\" src=\"");
    papplClientHTMLEscape(client, picture.c_str(), picture.size());
    papplClientHTMLPuts(client, "\" alt=\"Last label sent to the printer\"></p>\n");
  } else {
    papplClientHTMLPuts(client, "<p id=\"last-label-summary\">No label has been sent to this printer since the "
                                "server started.</p>\n");
  }
  papplClientHTMLPuts(client, "</div></div>\n");
  papplClientHTMLPrinterFooter(client);
  return true;
}

}  // namespace

// Reads the stream with the preview reader and draws its last label.
bool draw_last_label(const std::vector<uint8_t>& stream, std::vector<uint8_t>& png, std::string& summary) {
  if (stream.empty()) return false;
  const preview::StreamReport report = preview::read_label_stream(stream.data(), stream.size());
  if (report.labels.empty()) return false;
  const preview::Label& label = report.labels.back();
  const preview::Image picture = preview::render_label(label);
  if (picture.width == 0 || picture.height == 0) return false;
  summary = preview::summary_line(label);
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
