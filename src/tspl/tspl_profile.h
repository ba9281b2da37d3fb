// rastertoQuillonTSC200: the settings that make the TSPL filter what it is.
#pragma once

#include "frame/profile.h"

namespace tspl {

// Named label sizes of the TSPL filter.
extern const PageSize g_page_list[];

const FilterProfile& profile();

}  // namespace tspl
