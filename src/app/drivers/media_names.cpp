// Label sizes as PWG self-describing media names.
#include "app/drivers/media_names.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/drivers/label_language.h"

namespace app {

const char* const kCustomMinimum = "roll_min_0.5x0.25in";
const char* const kCustomMaximum = "roll_max_4.09x39in";
const char* const kDefaultMedia = "oe_4x6-label_4x6in";

namespace {

// A decimal number's text without trailing zeros after the point, and
// without the point when nothing follows it: "4.00" -> "4", "6.50" -> "6.5".
std::string trim_number(const std::string& text) {
  if (text.find('.') == std::string::npos) return text;
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '0') trimmed.pop_back();
  if (!trimmed.empty() && trimmed.back() == '.') trimmed.pop_back();
  return trimmed;
}

// The text with every '.' turned into '-', as the name part requires.
std::string without_dots(std::string text) {
  for (char& c : text)
    if (c == '.') c = '-';
  return text;
}

// True when text is a plain decimal number ("4", "2.25").
bool is_number(const std::string& text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  int points = 0;
  for (char c : text) {
    if (c == '.') ++points;
    else if (c < '0' || c > '9') return false;
  }
  return points <= 1;
}

}  // namespace

// "WxHin" or "WmmxHmm" as a PWG name with its size.
MediaSize media_for_table_name(const char* tableName) {
  const std::string name = tableName;
  std::string width, length, unit;
  size_t cross = name.find('x');
  if (cross == std::string::npos) return {};
  if (name.size() > 2 && name.compare(name.size() - 2, 2, "in") == 0) {
    width = name.substr(0, cross);
    length = name.substr(cross + 1, name.size() - cross - 3);
    unit = "in";
  } else if (name.size() > 2 && name.compare(name.size() - 2, 2, "mm") == 0 && cross >= 2 &&
             name.compare(cross - 2, 2, "mm") == 0) {
    width = name.substr(0, cross - 2);
    length = name.substr(cross + 1, name.size() - cross - 3);
    unit = "mm";
  } else {
    return {};
  }
  if (!is_number(width) || !is_number(length)) return {};
  width = trim_number(width);
  length = trim_number(length);
  const double scale = unit == "in" ? 2540.0 : 100.0;
  MediaSize media;
  media.pwgName = (unit == "in" ? "oe_" : "om_") + without_dots(width) + "x" + without_dots(length) + "-label_" +
                  width + "x" + length + unit;
  media.width = int(std::lround(std::strtod(width.c_str(), nullptr) * scale));
  media.length = int(std::lround(std::strtod(length.c_str(), nullptr) * scale));
  return media;
}

// Every named size of the table that reads as a size, once.
std::vector<MediaSize> media_for_table(ConstList<PageSize> table) {
  std::vector<MediaSize> sizes;
  for (const PageSize& entry : table) {
    MediaSize media = media_for_table_name(entry.name);
    if (media.pwgName.empty()) continue;
    bool seen = false;
    for (const MediaSize& known : sizes) seen = seen || known.pwgName == media.pwgName;
    if (!seen) sizes.push_back(media);
  }
  return sizes;
}

// The named label size nearest to the size, when within 0.5 mm each way.
void snap_to_label_size(int& width, int& length) {
  constexpr int kTolerance = 50;  // hundredths of mm
  for (const LabelLanguage& language : label_languages())
    for (const MediaSize& size : media_for_table(language.namedSizes))
      if (std::abs(size.width - width) <= kTolerance && std::abs(size.length - length) <= kTolerance) {
        width = size.width;
        length = size.length;
        return;
      }
}

}  // namespace app
