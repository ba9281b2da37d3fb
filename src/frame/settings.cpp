// Job settings: built-in defaults, then PPD defaults, then job options.
#include "frame/settings.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/decimal.h"
#include "frame/log.h"

// Built-in defaults; offsets and origin keep main's zero.
void set_builtin_defaults(print_doc& doc) {
  doc.pageWidth = 60;
  doc.pageHeight = 40;
  doc.speed = 4;
  doc.darkness = 7;
  doc.dottedLine = 0;
  doc.mediaTracking = 0;
  doc.mode = 5;
  doc.isZlib = 0;
}

namespace {

// A custom size "Custom.WxH..." in points, by the filter's rule and floor.
void apply_custom_option_size(print_doc& doc, const char* value, const CustomSizeRule& rule) {
  float w = 0, h = 0;
  std::sscanf(value, "Custom.%fx%f", &w, &h);
  WriteLog("(wxh)|%f|%f|", w, h);
  WriteLog("(wxh)|%f|%f|", w / 2.83, h / 2.83);
  int16_t width = truncate16(w / 2.83 * rule.widthFactor + rule.widthAddend);
  int16_t height = truncate16(h / 2.83 * rule.heightFactor);
  doc.pageHeight = height <= rule.floorMm ? rule.floorMm : height;
  doc.pageWidth = width <= rule.floorMm ? rule.floorMm : width;
  WriteLog("(wxh)|%d|%d|", doc.pageWidth, doc.pageHeight);
}

// The PageSize option: a custom size or a name of the size table.
void apply_page_size_option(print_doc& doc, const cups_option_t& option, const FilterProfile& profile) {
  profile.logPageSizeOption(option);
  if (std::strstr(option.value, "Custom") != nullptr)
    apply_custom_option_size(doc, option.value, profile.customSize);
  else
    apply_named_size(doc, option.value, profile);
}

// Applies one job option; each key is taken once, a later repeat is skipped.
// The rule cannot show through libcups: cupsParseOptions keeps one entry
// per name (a later value replaces an earlier one), so the list never holds
// a key twice. It is kept for option lists made by other means.
void apply_option(print_doc& doc, const cups_option_t& option, const FilterProfile& profile,
                 std::vector<bool>& taken) {
  const size_t keyCount = profile.optionKeys.count;
  for (size_t k = 0; k < keyCount; ++k) {
    const SettingKey& key = profile.optionKeys.items[k];
    if (!same_name(option.name, key.name)) continue;
    if (taken[k]) return;
    taken[k] = true;
    doc.*key.field = read_setting(option.value, key.reading);
    if (key.logFormat != nullptr) WriteLog(key.logFormat, doc.*key.field);
    return;
  }
  if (same_name(option.name, "PageSize") && !taken[keyCount]) {
    taken[keyCount] = true;
    apply_page_size_option(doc, option, profile);
  }
}

}  // namespace

// Converts a setting's text: its decimal value, or that value divided by 10.
int16_t read_setting(const char* text, ValueReading reading) {
  int32_t value = read_decimal(text);
  return saturate16(reading == ValueReading::DecimalTenths ? value / 10 : value);
}

// Sets the label size from the filter's table of named sizes.
bool apply_named_size(print_doc& doc, const char* name, const FilterProfile& profile) {
  for (const PageSize& size : profile.pageSizes) {
    if (!same_name(name, size.name)) continue;
    doc.pageWidth = saturate16(size.width);
    doc.pageHeight = saturate16(size.height);
    return true;
  }
  return false;
}

// Fills the record: command line, built-in defaults, PPD, job options.
void set_pstops_options(print_doc& doc, char* argv[], int count, cups_option_t* options,
                        const FilterProfile& profile) {
  doc.jobId = read_decimal(argv[1]);
  doc.user = argv[2];
  doc.title = argv[3];
  doc.copies = read_decimal(argv[4]);
  set_builtin_defaults(doc);
  set_pstops_with_ppd(doc, profile);
  // One flag per option key, and a last one for PageSize.
  std::vector<bool> taken(profile.optionKeys.count + 1, false);
  for (int i = 0; i < count; ++i) {
    if (profile.logOption != nullptr) profile.logOption(i, options[i]);
    apply_option(doc, options[i], profile, taken);
  }
}
