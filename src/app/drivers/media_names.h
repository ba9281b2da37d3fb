// Label sizes as PWG self-describing media names.
#pragma once

#include <string>
#include <vector>

#include "frame/profile.h"

namespace app {

// One label size: its PWG name and size in hundredths of millimetres.
struct MediaSize {
  std::string pwgName;
  int width;
  int length;
};

// The custom size range every driver offers, as PWG roll names:
// 0.5 x 0.25 in up to 4.09 x 39 in.
extern const char* const kCustomMinimum;
extern const char* const kCustomMaximum;

// The default label: 4 x 6 in.
extern const char* const kDefaultMedia;

// A filter size-table name ("4.00x6.00in", "100mmx150mm") as a PWG media name
// whose name part holds no dots ("oe_4x6-label_4x6in",
// "om_100x150-label_100x150mm"); empty pwgName when the name is not of
// either form.
MediaSize media_for_table_name(const char* tableName);

// Every named size of a table, in table order, without duplicates.
std::vector<MediaSize> media_for_table(ConstList<PageSize> table);

// A size within 0.5 mm of a named label size of any language becomes that
// label size (hundredths of mm, changed in place). CUPS names a driverless
// queue's sizes by the nearest standard size and sends that size: the
// 4 x 6.5 in label comes as "EnvPRC1", 102 x 165 mm.
void snap_to_label_size(int& width, int& length);

}  // namespace app
