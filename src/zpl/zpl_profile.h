// rastertoQuillonZPL200: the settings that make the ZPL filter what it is.
#pragma once

#include "frame/profile.h"

namespace zpl {

// Named label sizes of the ZPL filter.
extern const PageSize g_page_list[];

const FilterProfile& profile();

}  // namespace zpl
