// rastertoQuillonZPL200: the settings that make the ZPL filter what it is.
#include "zpl/zpl_profile.h"

#include "frame/log.h"
#include "zpl/zpl_writer.h"

namespace zpl {

// Gathers the tables and callbacks that adapt the shared filter frame to ZPL, and hands them out
// as one constant profile. The key tables bind option and PPD names to print_doc members, the
// small functions log what was read, and write_zpl_label turns the resulting settings into printer
// commands. Sizes here are whole millimetres, so 2.25x1.25in (57.15 x 31.75 mm) is stored as 57 x
// 32; without explicit dot sizes the writer multiplies by 8, making a 102 mm width 816 dots.
const PageSize g_page_list[] = {
    {"100mmx150mm", 100, 150}, {"2.00x1.00in", 51, 25},  {"2.25x1.25in", 57, 32},
    {"3.00x1.00in", 76, 25},   {"3.00x1.25in", 76, 32},  {"3.00x2.00in", 76, 51},
    {"3.00x3.00in", 76, 76},   {"4.00x1.00in", 102, 25}, {"4.00x2.00in", 102, 51},
    {"4.00x3.00in", 102, 76},  {"4.00x4.00in", 102, 102}, {"4.00x5.00in", 102, 127},
    {"4.00x6.00in", 102, 152}, {"4.00x6.50in", 102, 165}, {"4.00x13.00in", 102, 330},
};

namespace {

// Each row names its target by pointer to member, so a new setting needs a print_doc member of the
// same type as these.
const SettingKey kOptionKeys[] = {
    {"Darkness", &print_doc::darkness, ValueReading::Decimal, nullptr},
    {"PrintSpeed", &print_doc::speed, ValueReading::DecimalTenths, nullptr},
    {"Horizontal", &print_doc::horizontal, ValueReading::Decimal, nullptr},
    {"Vertical", &print_doc::vertical, ValueReading::Decimal, nullptr},
    {"DottedLine", &print_doc::dottedLine, ValueReading::Decimal, "doc->dottedLine = %d"},
    {"PrintMode", &print_doc::mode, ValueReading::Decimal, "doc->mode = %d"},
};

// Fills the same six members as kOptionKeys under "Default" names; keep the value readings of both
// tables in step.
const SettingKey kPpdKeys[] = {
    {"DefaultDarkness", &print_doc::darkness, ValueReading::Decimal, nullptr},
    {"DefaultPrintSpeed", &print_doc::speed, ValueReading::DecimalTenths, nullptr},
    {"DefaultVertical", &print_doc::vertical, ValueReading::Decimal, nullptr},
    {"DefaultHorizontal", &print_doc::horizontal, ValueReading::Decimal, nullptr},
    {"DefaultDottedLine", &print_doc::dottedLine, ValueReading::Decimal, nullptr},
    {"DefaultPrintMode", &print_doc::mode, ValueReading::Decimal, nullptr},
};

// Each format must hold exactly one %d, for the single member beside it.
const SummaryLine kPpdSummary[] = {
    {"ppdfile Speed:%d", &print_doc::speed},
    {"ppdfile Darkness:%d", &print_doc::darkness},
    {"ppdfile Mode:%d", &print_doc::mode},
};

void log_option(int index, const cups_option_t& option) {
  WriteLog("num_options:%d, %s, %s", index, option.name, option.value);
}

void log_page_size_option(const cups_option_t& option) { WriteLog("page_size=%s", option.value); }

void log_job_file(const char* path) { WriteLog("cups_file:%s", path); }

// The page size is logged in millimetres, so a 4.00x6.00in label reads 102x152.
void log_resolved_settings(const print_doc& doc) {
  WriteLog("setting PageSize:%dx%d", doc.pageWidth, doc.pageHeight);
  WriteLog("setting Speed:%d", doc.speed);
  WriteLog("setting Darkness:%d", doc.darkness);
}

void log_page_header(const cups_page_header2_t& header) {
  // The header fields are unsigned; the casts match %d.
  WriteLog("cupsBitsPerColor == 1 %d %d", int(header.cupsBytesPerLine), int(header.cupsHeight));
}

// ZPL graphics are as wide as the page in dots.
uint32_t bitmap_basis(const cups_page_header2_t& header) { return header.cupsWidth; }

// The initializers are positional, so their order must follow FilterProfile's members.
const FilterProfile kProfile = {
    "qz715.log",
    list_of(g_page_list),
    list_of(kOptionKeys),
    list_of(kPpdKeys),
    list_of(kPpdSummary),
    // Custom sizes: points to millimetres, reduced to 98 %, at least 10 mm.
    {0.98, 0.0, 0.98, 10},
    log_option,
    log_page_size_option,
    log_job_file,
    log_resolved_settings,
    log_page_header,
    bitmap_basis,
    write_zpl_label,
};

}  // namespace

const FilterProfile& profile() { return kProfile; }

}  // namespace zpl
