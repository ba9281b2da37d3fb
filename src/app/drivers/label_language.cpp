// The two printer languages: ZPL (Z64 graphic fields) and TSPL (BITMAP).
#include "app/drivers/label_language.h"

#include <cstring>

#include "tspl/tspl_profile.h"
#include "tspl/tspl_writer.h"
#include "zpl/zpl_profile.h"
#include "zpl/zpl_writer.h"

namespace app {

// Both languages, ZPL first. Made on first use: the size tables are the
// filters' own, reached through their profiles.
ConstList<LabelLanguage> label_languages() {
  static const LabelLanguage languages[] = {
      {"quillon_zpl_203dpi", "Quillon ZPL Label 203dpi", "Quillon ZPL Label Printer", "application/x-zpl", "^XA",
       zpl::profile().pageSizes, 31, false, write_zpl_label, StatusLanguage::Zpl},
      {"quillon_tspl_203dpi", "Quillon TSPL Label 203dpi", "Quillon TSPL Label Printer", "application/x-tspl",
       "SIZE ", tspl::profile().pageSizes, 16, true, write_tspl_label, StatusLanguage::Tspl},
  };
  return list_of(languages);
}

// The language of a driver name, or null.
const LabelLanguage* find_language(const char* driverName) {
  if (driverName == nullptr) return nullptr;
  for (const LabelLanguage& language : label_languages())
    if (std::strcmp(language.driverName, driverName) == 0) return &language;
  return nullptr;
}

}  // namespace app
