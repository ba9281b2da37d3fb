// PPD defaults: the queue's settings, read between built-in defaults and job options.
// libcups marks its PPD API deprecated, yet a raster filter still gets its
// queue's defaults through the PPD named in "PPD".
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <cups/ppd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frame/decimal.h"
#include "frame/log.h"
#include "frame/settings.h"

namespace {

struct PpdCloser {
  void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
using PpdFile = std::unique_ptr<ppd_file_t, PpdCloser>;

// The first attribute with keyword, or null when absent or without a value.
ppd_attr_t* find_value(ppd_file_t* ppd, const char* keyword) {
  ppd_attr_t* attr = ppdFindAttr(ppd, keyword, nullptr);
  if (attr == nullptr || attr->value == nullptr || attr->value[0] == '\0') return nullptr;
  return attr;
}

// A custom size unit: the text that names it, and w converted to millimetres.
struct SizeUnit {
  const char* text;
  const char* logFormat;
  double (*toMm)(float value);
};

// Units in the order they are tested; the first one the value contains wins,
// and a value naming none of them is in metres.
const SizeUnit kSizeUnits[] = {
    {"mm", "(mm:wxh)|%f|%f|", [](float v) { return double(v); }},
    {"pt", "(pt:wxh)|%f|%f|", [](float v) { return double(v / 72.0f) * 25.4; }},
    {"cm", "(cm:wxh)|%f|%f|", [](float v) { return double(v * 10.0f); }},
    {"in", "(in:wxh)|%f|%f|", [](float v) { return double(v) * 25.4; }},
    {"ft", "(ft:wxh)|%f|%f|", [](float v) { return double(v) * 304.8; }},
};
const SizeUnit kMetres = {"", "(m:wxh)|%f|%f|", [](float v) { return double(v * 1000.0f); }};

// The unit a custom size value names.
const SizeUnit& unit_of(const char* value) {
  for (const SizeUnit& unit : kSizeUnits)
    if (std::strstr(value, unit.text) != nullptr) return unit;
  return kMetres;
}

// A custom default size "Custom.WxH<unit>", converted by its unit, no floor.
void apply_custom_default_size(print_doc& doc, const char* value) {
  float w = 0, h = 0;
  std::sscanf(value, "Custom.%fx%f", &w, &h);
  WriteLog("(src:wxh)|%f|%f|", w, h);
  const SizeUnit& unit = unit_of(value);
  double widthMm = unit.toMm(w), heightMm = unit.toMm(h);
  WriteLog(unit.logFormat, widthMm, heightMm);
  doc.pageWidth = truncate16(widthMm);
  doc.pageHeight = truncate16(heightMm);
}

// DefaultPageSize: a custom size or a name of the size table.
void apply_default_page_size(print_doc& doc, ppd_file_t* ppd, const FilterProfile& profile) {
  ppd_attr_t* attr = find_value(ppd, "DefaultPageSize");
  if (attr == nullptr) return;
  WriteLog("ppdfile %s:%s", attr->name, attr->value);
  if (std::strstr(attr->value, "Custom") != nullptr)
    apply_custom_default_size(doc, attr->value);
  else
    apply_named_size(doc, attr->value, profile);
}

// The filter's other Default keywords, in the order of its table.
void apply_default_keywords(print_doc& doc, ppd_file_t* ppd, const FilterProfile& profile) {
  for (const SettingKey& key : profile.ppdKeys) {
    ppd_attr_t* attr = find_value(ppd, key.name);
    if (attr == nullptr) continue;
    WriteLog("ppdfile %s:%s", attr->name, attr->value);
    doc.*key.field = read_setting(attr->value, key.reading);
  }
}

// The summary of what the PPD left in the record.
void log_ppd_summary(const print_doc& doc, const FilterProfile& profile) {
  WriteLog("ppdfile PageSize:%dx%d", doc.pageWidth, doc.pageHeight);
  for (const SummaryLine& line : profile.ppdSummary) WriteLog(line.format, doc.*line.field);
}

}  // namespace

// Reads the queue's defaults from the PPD file named by "PPD".
void set_pstops_with_ppd(print_doc& doc, const FilterProfile& profile) {
  const char* path = std::getenv("PPD");
  WriteLog("PPD=%s", path != nullptr ? path : "");
  PpdFile ppd(path != nullptr ? ppdOpenFile(path) : nullptr);
  if (!ppd) {
    WriteLog("can't param ppdfile");
    return;
  }
  WriteLog("module_number:%d", ppd->model_number);
  apply_default_page_size(doc, ppd.get(), profile);
  apply_default_keywords(doc, ppd.get(), profile);
  log_ppd_summary(doc, profile);
}
