// quillon_fuzz_seeds OUTDIR: writes the harnesses' seed corpora.
//
//   OUTDIR/raster    small real rasters from libcups' writer (8-, 1- and
//                    16-bit gray, RGB, several pages; plain, compressed and
//                    PWG streams), each behind the harness's choice byte
//   OUTDIR/settings  option texts with PPD files
//   OUTDIR/preview   what both filters print for some of those rasters
#include <cups/raster.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/log.h"
#include "fuzz_support.h"
#include "tspl/tspl_profile.h"
#include "zpl/zpl_profile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One page: bits per sample, samples per pixel, size and its rows' bytes.
struct PageShape {
  unsigned bits;
  unsigned channels;
  unsigned width;
  unsigned height;
};

// A page header as a rasterizer would write it at 203 dpi.
cups_page_header2_t header_for(const PageShape& shape) {
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  header.HWResolution[0] = header.HWResolution[1] = 203;
  header.cupsWidth = shape.width;
  header.cupsHeight = shape.height;
  header.cupsBitsPerColor = shape.bits;
  header.cupsBitsPerPixel = shape.bits * shape.channels;
  header.cupsBytesPerLine = (shape.width * shape.bits * shape.channels + 7) / 8;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsColorSpace = shape.channels == 3 ? CUPS_CSPACE_RGB : CUPS_CSPACE_W;
  header.cupsNumColors = shape.channels;
  header.NumCopies = 1;
  return header;
}

// A pattern of dark and light bytes with runs, so compression has work.
Bytes page_pixels(const cups_page_header2_t& header) {
  Bytes pixels(size_t(header.cupsBytesPerLine) * header.cupsHeight);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 3) % 5 == 0 ? 0 : (i * 37) & 0xFF);
  return pixels;
}

// The pages written with libcups' raster writer in mode, as bytes.
Bytes raster_stream(const std::vector<PageShape>& pages, cups_mode_t mode) {
  fuzzing::MemFile file("seed");
  {
    std::unique_ptr<cups_raster_t, void (*)(cups_raster_t*)> raster(cupsRasterOpen(file.fd(), mode),
                                                                      cupsRasterClose);
    for (const PageShape& shape : pages) {
      cups_page_header2_t header = header_for(shape);
      Bytes pixels = page_pixels(header);
      cupsRasterWriteHeader2(raster.get(), &header);
      cupsRasterWritePixels(raster.get(), pixels.data(), unsigned(pixels.size()));
    }
  }
  std::string path = file.path();
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes bytes to dir/name.
void save(const std::string& dir, const std::string& name, const Bytes& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + dir + "/" + name);
}

// What one program prints for a raster stream.
Bytes filter_output(const Bytes& stream, const print_doc& doc, const FilterProfile& profile) {
  fuzzing::MemFile input("job"), output("label");
  input.assign(stream.data(), stream.size());
  std::unique_ptr<FILE, int (*)(FILE*)> out(fdopen(dup(output.fd()), "w"), std::fclose);
  fuzzing::print_raster(input, doc, profile, out.get());
  std::fflush(out.get());
  std::ifstream in(output.path(), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Raster seeds and, from the same streams, the filters' outputs.
void make_raster_seeds(const std::string& rasterDir, const std::string& previewDir) {
  const struct {
    const char* name;
    std::vector<PageShape> pages;
  } kinds[] = {
      {"gray8", {{8, 1, 16, 4}}},  {"gray1", {{1, 1, 16, 4}}},  {"gray16", {{16, 1, 8, 3}}},
      {"rgb8", {{8, 3, 8, 2}}},    {"odd", {{8, 1, 13, 5}}},    {"pages", {{8, 1, 16, 2}, {8, 1, 24, 3}}},
  };
  const struct {
    const char* name;
    cups_mode_t mode;
  } modes[] = {{"plain", CUPS_RASTER_WRITE}, {"compressed", CUPS_RASTER_WRITE_COMPRESSED},
               {"pwg", CUPS_RASTER_WRITE_PWG}};
  // Choice bytes: ZPL mode 5; TSPL mode 2 raw; TSPL mode 4 zlib.
  const uint8_t choices[] = {0x0A, 0x05, 0x19};
  for (const auto& kind : kinds) {
    for (const auto& mode : modes) {
      const Bytes stream = raster_stream(kind.pages, mode.mode);
      const std::string base = std::string(kind.name) + "-" + mode.name;
      for (uint8_t choice : choices) {
        Bytes seed{choice};
        seed.insert(seed.end(), stream.begin(), stream.end());
        save(rasterDir, base + "-" + std::to_string(choice), seed);
      }
      save(previewDir, base + ".zpl", filter_output(stream, fuzzing::default_doc(5, 0), zpl::profile()));
      save(previewDir, base + ".tspl", filter_output(stream, fuzzing::default_doc(2, 0), tspl::profile()));
      save(previewDir, base + "-zlib.tspl", filter_output(stream, fuzzing::default_doc(4, 1), tspl::profile()));
    }
  }
}

// A small PPD with the filters' Default keywords.
std::string ppd_body(const std::string& pageSize) {
  return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
         "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"QUILLON.PPD\"\n"
         "*Manufacturer: \"Quillon\"\n*Product: \"(Quillon 200)\"\n*ModelName: \"Quillon 200\"\n"
         "*ShortNickName: \"Quillon 200\"\n*NickName: \"Quillon 200\"\n*PSVersion: \"(3010.000) 0\"\n"
         "*cupsModelNumber: 7\n*cupsFilter: \"application/vnd.cups-raster 0 filter\"\n"
         "*DefaultPageSize: " + pageSize + "\n*DefaultDarkness: 10\n*DefaultPrintSpeed: 40\n"
         "*DefaultVertical: 8\n*DefaultHorizontal: -8\n*DefaultDottedLine: 1\n"
         "*DefaultMediaTracking: 2\n*DefaultPrintMode: 3\n*DefaultTransferSpeed: 1\n";
}

// Option texts, each with and without a PPD.
void make_settings_seeds(const std::string& dir) {
  const char* options[] = {
      "PageSize=4.00x6.00in Darkness=15 PrintSpeed=45",
      "PageSize=Custom.288x432 Horizontal=-8 Vertical=16 PrintMode=2",
      "DottedLine=1 MediaTracking=1 TransferSpeed=1 PageSize=2.00x4.00in",
      "Darkness='12' PrintSpeed=\"-15\" PageSize=MyCustom Darkness=3",
      "{PageSize=Custom.4x6in}",
  };
  const char* sizes[] = {"4.00x6.00in", "Custom.100x150mm", "Custom.288x432pt", "Custom.0.1x0.15",
                         "Custom.4x6in"};
  int index = 0;
  for (const char* text : options) {
    Bytes seed(text, text + std::strlen(text));
    save(dir, "options-" + std::to_string(index), seed);
    const std::string ppd = ppd_body(sizes[index]);
    seed.push_back(0);
    seed.insert(seed.end(), ppd.begin(), ppd.end());
    save(dir, "options-ppd-" + std::to_string(index), seed);
    ++index;
  }
}

// Creates dir when it is not there yet.
std::string make_dir(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  return dir;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: quillon_fuzz_seeds OUTDIR\n", stderr);
    return 2;
  }
  const std::string root = make_dir(argv[1]);
  make_raster_seeds(make_dir(root + "/raster"), make_dir(root + "/preview"));
  make_settings_seeds(make_dir(root + "/settings"));
  return 0;
}
