// rastertoQuillonTSC200: the settings that make the TSPL filter what it is.
#include "tspl/tspl_profile.h"

#include "frame/log.h"
#include "tspl/tspl_writer.h"

namespace tspl {

// Supplies the TSPL filter's fixed data: label sizes, setting keys, log lines and two function
// pointers, bundled into one constant profile that main hands to run_filter. The key tables pair a
// setting name with the print_doc field it fills, and the page loop later calls the profile's
// bitmap basis and page writer for each page. Sizes named in inches are stored in whole
// millimetres, rounded to nearest: 1.25x0.25in is 31.75 by 6.35 mm, stored as 32 and 6.
const PageSize g_page_list[] = {
    {"100mmx100mm", 100, 100}, {"100mmx120mm", 100, 120}, {"100mmx150mm", 100, 150},
    {"100mmx170mm", 100, 170}, {"100mmx180mm", 100, 180}, {"100mmx200mm", 100, 200},
    {"100mmx250mm", 100, 250}, {"1.25x0.25in", 32, 6},    {"1.25x2.25in", 32, 57},
    {"1.50x0.25in", 38, 6},    {"1.50x0.50in", 38, 13},   {"1.50x1.00in", 38, 25},
    {"1.50x2.00in", 38, 51},   {"2.00x0.37in", 51, 9},    {"2.00x0.50in", 51, 13},
    {"2.00x1.00in", 51, 25},   {"2.00x1.25in", 51, 32},   {"2.00x4.00in", 51, 102},
    {"2.00x5.50in", 51, 140},  {"2.25x0.50in", 57, 13},   {"2.25x1.25in", 57, 32},
    {"2.25x4.00in", 57, 102},  {"2.25x5.50in", 57, 140},  {"2.38x5.50in", 60, 140},
    {"2.50x1.00in", 64, 25},   {"2.50x2.00in", 64, 51},   {"2.75x1.25in", 70, 32},
    {"3.00x1.00in", 76, 25},   {"3.00x1.25in", 76, 32},   {"3.00x2.00in", 76, 51},
    {"3.00x3.00in", 76, 76},   {"3.00x5.00in", 76, 127},  {"3.25x2.00in", 83, 51},
    {"3.25x5.00in", 83, 127},  {"3.25x5.50in", 83, 140},  {"3.25x5.83in", 83, 148},
    {"3.25x7.83in", 83, 199},  {"3.50x1.00in", 89, 25},   {"4.00x1.00in", 102, 25},
    {"4.00x2.00in", 102, 51},  {"4.00x2.50in", 102, 64},  {"4.00x3.00in", 102, 76},
    {"4.00x4.00in", 102, 102}, {"4.00x5.00in", 102, 127}, {"4.00x6.00in", 102, 152},
    {"4.00x6.50in", 102, 165}, {"4.00x13.00in", 102, 330},
};

namespace {

// TransferSpeed lands in isZlib, and the page writer compresses only when that is exactly 1.
// Horizontal and Vertical become the x and y of the BITMAP command.
const SettingKey kOptionKeys[] = {
    {"Darkness", &print_doc::darkness, ValueReading::Decimal, nullptr},
    {"PrintSpeed", &print_doc::speed, ValueReading::DecimalTenths, "doc->speed = %d"},
    {"Horizontal", &print_doc::horizontal, ValueReading::Decimal, nullptr},
    {"Vertical", &print_doc::vertical, ValueReading::Decimal, nullptr},
    {"MediaTracking", &print_doc::mediaTracking, ValueReading::Decimal, "doc->mediaTracking = %d"},
    {"TransferSpeed", &print_doc::isZlib, ValueReading::Decimal, nullptr},
    {"PrintMode", &print_doc::mode, ValueReading::Decimal, "doc->mode = %d"},
};

// These fill the same seven fields as the job options, under Default names. None has a log format
// of its own; kPpdSummary holds formats for five of them.
const SettingKey kPpdKeys[] = {
    {"DefaultDarkness", &print_doc::darkness, ValueReading::Decimal, nullptr},
    {"DefaultPrintSpeed", &print_doc::speed, ValueReading::DecimalTenths, nullptr},
    {"DefaultVertical", &print_doc::vertical, ValueReading::Decimal, nullptr},
    {"DefaultHorizontal", &print_doc::horizontal, ValueReading::Decimal, nullptr},
    {"DefaultMediaTracking", &print_doc::mediaTracking, ValueReading::Decimal, nullptr},
    {"DefaultPrintMode", &print_doc::mode, ValueReading::Decimal, nullptr},
    {"DefaultTransferSpeed", &print_doc::isZlib, ValueReading::Decimal, nullptr},
};

const SummaryLine kPpdSummary[] = {
    {"ppdfile Speed:%d", &print_doc::speed},
    {"ppdfile Darkness:%d", &print_doc::darkness},
    {"ppdfile MediaTracking:%d", &print_doc::mediaTracking},
    {"ppdfile Mode:%d", &print_doc::mode},
    {"ppdfile isZlib:%d", &print_doc::isZlib},
};

// The first line logs the option's name, the second its value.
void log_page_size_option(const cups_option_t& option) {
  WriteLog("996_PageSize=%s", option.name);
  WriteLog("997_page_size=%s", option.value);
}

// TSPL bitmaps are as wide as the raster's bytes per line.
uint32_t bitmap_basis(const cups_page_header2_t& header) { return header.cupsBytesPerLine; }

// Entries are positional, so the null ones must stay to keep later entries in their places. The
// page loop calls bitmap_basis and write_tspl_label without a null check. With 812 bytes per line,
// the basis gives 102 bitmap bytes and 816 gray samples per row; the last 4 stay 255, which prints
// no dot in any mode.
const FilterProfile kProfile = {
    "vk938_TSCs.log",
    list_of(g_page_list),
    list_of(kOptionKeys),
    list_of(kPpdKeys),
    list_of(kPpdSummary),
    // Custom sizes: points to millimetres, width rounded, at least 11 mm.
    {1.0, 0.5, 1.0, 11},
    nullptr,
    log_page_size_option,
    nullptr,
    nullptr,
    nullptr,
    bitmap_basis,
    write_tspl_label,
};

}  // namespace

// The reference stays valid for the whole run, as kProfile has static storage.
const FilterProfile& profile() { return kProfile; }

}  // namespace tspl
