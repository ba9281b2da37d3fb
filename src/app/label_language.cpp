// The two printer languages: ZPL (Z64 graphic fields) and TSPL (BITMAP).
#include "app/label_language.h"

#include <cstring>

#include "tspl/tspl_profile.h"
#include "tspl/tspl_writer.h"
#include "zpl/zpl_profile.h"
#include "zpl/zpl_writer.h"

namespace app {

namespace {

const LabelLanguage kLanguages[] = {
    {"quillon_zpl_203dpi", "Quillon ZPL Label 203dpi", "Quillon ZPL Label Printer", "application/x-zpl", "^XA",
     {zpl::g_page_list, sizeof zpl::g_page_list / sizeof zpl::g_page_list[0]}, 31, false, write_zpl_label},
    {"quillon_tspl_203dpi", "Quillon TSPL Label 203dpi", "Quillon TSPL Label Printer", "application/x-tspl", "SIZE ",
     {tspl::g_page_list, sizeof tspl::g_page_list / sizeof tspl::g_page_list[0]}, 16, true, write_tspl_label},
};

}  // namespace

// Both languages, ZPL first.
ConstList<LabelLanguage> label_languages() { return {kLanguages, sizeof kLanguages / sizeof kLanguages[0]}; }

// The language of a driver name, or null.
const LabelLanguage* find_language(const char* driverName) {
  if (driverName == nullptr) return nullptr;
  for (const LabelLanguage& language : label_languages())
    if (std::strcmp(language.driverName, driverName) == 0) return &language;
  return nullptr;
}

}  // namespace app
