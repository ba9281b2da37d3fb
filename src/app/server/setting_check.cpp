// The "modify" sub-command's settings checked against what the printer
// offers before PAPPL's main loop sends them.
//
// PAPPL 1.3.1's "modify" (_papplMainloopAddOptions in mainloop-support.c)
// sends only the settings it knows by name and the printer's vendor
// settings, and silently drops every other name and every value it cannot
// read (printer-darkness-configured=150, a boolean "yes"): a mistyped
// setting ended with status 0 and nothing changed. Here the printer is asked
// for its attributes first, and a setting it does not have or a value
// outside what it supports is refused before anything is sent.
#include "app/server/setting_check.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/server/app_system.h"

namespace app {

namespace {

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
struct OptionsFree {
  int count = 0;
  cups_option_t* options = nullptr;
  OptionsFree() = default;
  OptionsFree(const OptionsFree&) = delete;
  OptionsFree& operator=(const OptionsFree&) = delete;
  ~OptionsFree() { cupsFreeOptions(count, options); }
};

// How a setting's value is read.
enum class Kind {
  kText,        // any text
  kKeyword,     // one of the supported keywords
  kMedia,       // a supported media name, or a size within the supported ranges
  kMediaList,   // media names separated by commas
  kEnum,        // a supported enum, by its keyword or number
  kInteger,     // a whole number within the supported range (or min..max)
  kLength,      // a number with an optional unit (cm, in, mm, m), within the supported range
  kResolution,  // a supported resolution, "300dpi" or "300x300dpi"
};

// A setting PAPPL 1.3.1's "modify" sends, the attribute listing what it
// supports (null: none), and whether NAME-default is taken too.
struct Setting {
  const char* name;
  const char* supported;
  Kind kind;
  bool withDefault;
  long min, max;
};
constexpr Setting kSettings[] = {
    {"label-mode-configured", "label-mode-supported", Kind::kKeyword, false, 0, 0},
    {"label-tear-offset-configured", "label-tear-offset-supported", Kind::kLength, false, 0, 0},
    {"media-ready", "media-supported", Kind::kMediaList, false, 0, 0},
    {"printer-darkness-configured", "printer-darkness-supported", Kind::kInteger, false, 0, 100},
    {"printer-geo-location", nullptr, Kind::kText, false, 0, 0},
    {"printer-location", nullptr, Kind::kText, false, 0, 0},
    {"printer-organization", nullptr, Kind::kText, false, 0, 0},
    {"printer-organizational-unit", nullptr, Kind::kText, false, 0, 0},
    {"copies", "copies-supported", Kind::kInteger, true, 1, 9999},
    {"media", "media-supported", Kind::kMedia, false, 0, 0},
    {"media-left-offset", "media-left-offset-supported", Kind::kLength, false, 0, 0},
    {"media-top-offset", "media-top-offset-supported", Kind::kLength, false, 0, 0},
    {"media-source", "media-source-supported", Kind::kKeyword, false, 0, 0},
    {"media-tracking", "media-tracking-supported", Kind::kKeyword, false, 0, 0},
    {"media-type", "media-type-supported", Kind::kKeyword, false, 0, 0},
    {"orientation-requested", "orientation-requested-supported", Kind::kEnum, true, 0, 0},
    {"print-color-mode", "print-color-mode-supported", Kind::kKeyword, true, 0, 0},
    {"print-content-optimize", "print-content-optimize-supported", Kind::kKeyword, true, 0, 0},
    {"print-darkness", "print-darkness-supported", Kind::kInteger, true, -100, 100},
    {"print-quality", "print-quality-supported", Kind::kEnum, true, 0, 0},
    {"print-scaling", "print-scaling-supported", Kind::kKeyword, true, 0, 0},
    {"print-speed", "print-speed-supported", Kind::kLength, true, 0, 0},
    {"printer-resolution", "printer-resolution-supported", Kind::kResolution, true, 0, 0},
};

// What the command line asks: the printer and its -o settings.
struct ModifyRequest {
  const char* printer = nullptr;
  bool namesUri = false;
  std::vector<const char*> optionTexts;
};

// Reads argv with PAPPL's rules: one-letter options, those in "dhjmnotuv"
// followed by a value, "--" followed by a file name.
ModifyRequest read_request(int argc, char* argv[]) {
  ModifyRequest request;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) {
      ++i;
    } else if (arg[0] == '-' && arg[1] != '\0' && arg[1] != '-' && std::strchr("dhjmnotuv", arg[1]) != nullptr) {
      if (++i >= argc) break;
      if (arg[1] == 'd') request.printer = argv[i];
      if (arg[1] == 'u') request.namesUri = true;
      if (arg[1] == 'o') request.optionTexts.push_back(argv[i]);
    }
  }
  return request;
}

// The printer's resource path as PAPPL's command line makes it
// (_papplMainloopAddPrinterURI): unsafe characters as single underscores.
std::string printer_resource(const char* name) {
  std::string path = "/ipp/print/";
  for (const char* c = name; *c != '\0'; ++c) {
    const bool unsafe = (*c & 255) <= ' ' || std::strchr("\177/\\'\"?#", *c) != nullptr;
    if (!unsafe) path += *c;
    else if (path.back() != '_') path += '_';
  }
  if (path.back() == '_' && path.size() > 11) path.pop_back();
  return path;
}

// The printer's attributes from the server on the socket; null when it cannot be asked.
std::unique_ptr<ipp_t, IppDeleter> printer_attributes(const std::string& socketPath, const char* printer) {
  std::unique_ptr<http_t, HttpCloser> http(
      httpConnect2(socketPath.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr));
  if (!http) return nullptr;
  const std::string resource = printer_resource(printer);
  char uri[1024];
  httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, resource.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  std::unique_ptr<ipp_t, IppDeleter> response(cupsDoRequest(http.get(), request, resource.c_str()));
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return nullptr;
  return response;
}

// The table's setting of a name (NAME or, where taken, NAME-default).
const Setting* known_setting(const std::string& name) {
  for (const Setting& setting : kSettings) {
    if (name == setting.name) return &setting;
    if (setting.withDefault && name == std::string(setting.name) + "-default") return &setting;
  }
  return nullptr;
}

// A whole number filling the text.
bool read_integer(const char* text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

// A length as PAPPL reads it (hundredths of mm; a bare number as it is).
bool read_length(const char* text, long& value) {
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(text, &end);
  if (errno != 0 || end == text) return false;
  static const struct {
    const char* unit;
    double scale;
  } kUnits[] = {{"", 1}, {"cm", 1000}, {"in", 2540}, {"mm", 100}, {"m", 100000}};
  for (const auto& unit : kUnits)
    if (std::strcmp(end, unit.unit) == 0 && number * unit.scale > -1e9 && number * unit.scale < 1e9) {
      value = long(number * unit.scale);
      return true;
    }
  return false;
}

// Whether a number lies within a supported integer range, or is one of
// the supported integers (any number when nothing is listed but min..max).
bool number_supported(ipp_attribute_t* supported, const Setting* setting, long value) {
  if (supported != nullptr && ippGetValueTag(supported) == IPP_TAG_RANGE) {
    for (int i = 0; i < ippGetCount(supported); ++i) {
      int upper = 0;
      const int lower = ippGetRange(supported, i, &upper);
      if (value >= lower && value <= upper) return true;
    }
    return false;
  }
  if (setting != nullptr && setting->min < setting->max) return value >= setting->min && value <= setting->max;
  return true;
}

// A media name the printer lists, or a size within its media-size-supported.
bool media_supported(ipp_t* attrs, const std::string& name) {
  if (ippContainsString(ippFindAttribute(attrs, "media-supported", IPP_TAG_ZERO), name.c_str())) return true;
  const pwg_media_t* size = pwgMediaForPWG(name.c_str());
  ipp_attribute_t* sizes = ippFindAttribute(attrs, "media-size-supported", IPP_TAG_BEGIN_COLLECTION);
  if (size == nullptr || sizes == nullptr) return false;
  auto within = [](ipp_t* col, const char* member, int value) {
    ipp_attribute_t* attr = ippFindAttribute(col, member, IPP_TAG_ZERO);
    if (attr == nullptr) return false;
    if (ippGetValueTag(attr) != IPP_TAG_RANGE) return ippGetInteger(attr, 0) == value;
    int upper = 0;
    const int lower = ippGetRange(attr, 0, &upper);
    return value >= lower && value <= upper;
  };
  for (int i = 0; i < ippGetCount(sizes); ++i) {
    ipp_t* col = ippGetCollection(sizes, i);
    if (within(col, "x-dimension", size->width) && within(col, "y-dimension", size->length)) return true;
  }
  return false;
}

// A resolution as PAPPL reads it ("300dpi", "300x300dpi") among the supported ones.
bool resolution_supported(ipp_attribute_t* supported, const char* text) {
  int x = 0, y = 0;
  char units[32] = "";
  if (std::sscanf(text, "%dx%d%31s", &x, &y, units) != 3) {
    if (std::sscanf(text, "%d%31s", &x, units) != 2) return false;
    y = x;
  }
  const ipp_res_t unit = std::strcmp(units, "dpi") == 0 ? IPP_RES_PER_INCH : IPP_RES_PER_CM;
  if (std::strcmp(units, "dpi") != 0 && std::strcmp(units, "dpcm") != 0) return false;
  for (int i = 0; i < ippGetCount(supported); ++i) {
    int yres = 0;
    ipp_res_t supportedUnit;
    const int xres = ippGetResolution(supported, i, &yres, &supportedUnit);
    if (xres == x && yres == y && supportedUnit == unit) return true;
  }
  return false;
}

// Whether the value is one the setting takes on this printer.
bool value_supported(ipp_t* attrs, const Setting& setting, const char* value) {
  ipp_attribute_t* supported = setting.supported ? ippFindAttribute(attrs, setting.supported, IPP_TAG_ZERO) : nullptr;
  long number = 0;
  switch (setting.kind) {
    case Kind::kText:
      return true;
    case Kind::kKeyword:
      return ippContainsString(supported, value);
    case Kind::kMedia:
      return media_supported(attrs, value);
    case Kind::kMediaList: {
      std::string list = value;
      for (size_t start = 0; start <= list.size();) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (!media_supported(attrs, list.substr(start, comma - start))) return false;
        start = comma + 1;
      }
      return true;
    }
    case Kind::kEnum: {
      int code = ippEnumValue(setting.name, value);
      if (code == 0 && read_integer(value, number)) code = int(number);
      return code != 0 && ippContainsInteger(supported, code);
    }
    case Kind::kInteger:
      return read_integer(value, number) && number_supported(supported, &setting, number);
    case Kind::kLength:
      return read_length(value, number) && number_supported(supported, &setting, number);
    case Kind::kResolution:
      return supported != nullptr && resolution_supported(supported, value);
  }
  return false;
}

// A vendor setting of the printer (NAME or NAME-default among its
// job-creation-attributes-supported) and its value; false when the name is
// not one. PAPPL sends a boolean as "true" or anything else (false), a
// number as its digits, a keyword among NAME-supported, else text.
bool vendor_setting(ipp_t* attrs, std::string name, const char* value, bool& valueOk) {
  if (name.size() > 8 && name.compare(name.size() - 8, 8, "-default") == 0) name.resize(name.size() - 8);
  if (!ippContainsString(ippFindAttribute(attrs, "job-creation-attributes-supported", IPP_TAG_KEYWORD),
                         name.c_str()))
    return false;
  ipp_attribute_t* supported = ippFindAttribute(attrs, (name + "-supported").c_str(), IPP_TAG_ZERO);
  long number = 0;
  switch (supported != nullptr ? ippGetValueTag(supported) : IPP_TAG_TEXT) {
    case IPP_TAG_BOOLEAN:
      valueOk = std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0;
      break;
    case IPP_TAG_INTEGER:
    case IPP_TAG_RANGE:
      valueOk = read_integer(value, number) && number_supported(supported, nullptr, number);
      break;
    case IPP_TAG_KEYWORD:
      valueOk = ippContainsString(supported, value);
      break;
    default:
      valueOk = true;
  }
  return true;
}

// The values a setting takes, for the message ("" when none are listed).
std::string supported_text(ipp_t* attrs, const char* name) {
  std::string base = name;
  if (base.size() > 8 && base.compare(base.size() - 8, 8, "-default") == 0) base.resize(base.size() - 8);
  if (const Setting* known = known_setting(name); known != nullptr && known->supported != nullptr)
    base = std::string(known->supported, std::strlen(known->supported) - 10);
  ipp_attribute_t* supported = ippFindAttribute(attrs, (base + "-supported").c_str(), IPP_TAG_ZERO);
  if (supported == nullptr || ippGetValueTag(supported) == IPP_TAG_BEGIN_COLLECTION) return "";
  // (printer-darkness-supported and the like count levels; the setting takes min..max.)
  const Setting* setting = known_setting(name);
  if (setting != nullptr && setting->min < setting->max && ippGetValueTag(supported) != IPP_TAG_RANGE)
    return std::to_string(setting->min) + "-" + std::to_string(setting->max);
  char text[512];
  ippAttributeString(supported, text, sizeof text);
  return text;
}

}  // namespace

int check_modify_settings(int argc, char* argv[], const std::string& socketPath) {
  const ModifyRequest request = read_request(argc, argv);
  if (request.printer == nullptr || request.namesUri || request.optionTexts.empty()) return -1;
  OptionsFree options;
  for (const char* text : request.optionTexts) options.count = cupsParseOptions(text, options.count, &options.options);
  const std::unique_ptr<ipp_t, IppDeleter> attrs = printer_attributes(socketPath, request.printer);
  if (!attrs) return -1;
  for (int i = 0; i < options.count; ++i) {
    const char* name = options.options[i].name;
    const char* value = options.options[i].value;
    bool valueOk = false;
    const Setting* setting = known_setting(name);
    // (A setting whose supported values the printer does not list is not one it has.)
    if (setting != nullptr && setting->supported != nullptr &&
        ippFindAttribute(attrs.get(), setting->supported, IPP_TAG_ZERO) == nullptr)
      setting = nullptr;
    if (setting != nullptr) {
      valueOk = value_supported(attrs.get(), *setting, value);
    } else if (known_setting(name) != nullptr || !vendor_setting(attrs.get(), name, value, valueOk)) {
      std::fprintf(stderr, "%s: The printer \"%s\" has no setting \"%s\" (\"%s options -d %s\" lists them).\n",
                   kAppName, request.printer, name, kAppName, request.printer);
      return 1;
    }
    if (!valueOk) {
      const std::string values = supported_text(attrs.get(), name);
      std::fprintf(stderr, "%s: \"%s\" is not a value the printer \"%s\" takes for \"%s\"%s%s%s.\n", kAppName, value,
                   request.printer, name, values.empty() ? "" : " (it takes ", values.c_str(),
                   values.empty() ? "" : ")");
      return 1;
    }
  }
  return -1;
}

}  // namespace app
