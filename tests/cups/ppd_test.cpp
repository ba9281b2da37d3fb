// The compiled PPD files, read with libcups as cupsd and the filters read
// them, checked against what each filter program expects: its table of
// named sizes, its option keys and PPD keywords, and the raster it needs.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // the PPD API
#include <cups/ppd.h>
#include <cups/raster.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tspl/tspl_profile.h"
#include "zpl/zpl_profile.h"

namespace {

struct Printer {
  const char* name;
  const char* ppdPath;
  const char* program;
  const FilterProfile& profile;
  int darknessMax;  // Darkness choices run from 0 to this
};

const Printer kPrinters[] = {
    {"ZPL", ZPL_PPD, "rastertoQuillonZPL200", zpl::profile(), 30},
    {"TSPL", TSPL_PPD, "rastertoQuillonTSC200", tspl::profile(), 15},
};

// Recorded by the ZPL filter but changing nothing printed: not offered.
const char kUnofferedKey[] = "DottedLine";

struct PpdCloser {
  void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
using Ppd = std::unique_ptr<ppd_file_t, PpdCloser>;

Ppd open_ppd(const Printer& printer) {
  Ppd ppd(ppdOpenFile(printer.ppdPath));
  EXPECT_NE(ppd, nullptr) << printer.ppdPath;
  return ppd;
}

// The true size of a table name in points: "4.00x6.00in" in inches,
// "100mmx150mm" in millimetres.
void name_to_points(const std::string& name, double& width, double& length) {
  double w = 0, h = 0;
  const bool inches = name.size() > 2 && name.compare(name.size() - 2, 2, "in") == 0;
  std::sscanf(name.c_str(), inches ? "%lfx%lfin" : "%lfmmx%lfmm", &w, &h);
  const double scale = inches ? 72.0 : 72.0 / 25.4;
  width = w * scale;
  length = h * scale;
}

TEST(Ppd, PageSizesAreTheProgramsNamedSizes) {
  for (const Printer& printer : kPrinters) {
    SCOPED_TRACE(printer.name);
    Ppd ppd = open_ppd(printer);
    ASSERT_NE(ppd, nullptr);
    std::set<std::string> table, offered;
    for (const PageSize& size : printer.profile.pageSizes) table.insert(size.name);
    for (int i = 0; i < ppd->num_sizes; ++i) {
      const ppd_size_t& size = ppd->sizes[i];
      if (std::strcmp(size.name, "Custom") == 0) continue;
      offered.insert(size.name);
      double width = 0, length = 0;
      name_to_points(size.name, width, length);
      EXPECT_NEAR(size.width, width, 0.01) << size.name;
      EXPECT_NEAR(size.length, length, 0.01) << size.name;
      EXPECT_EQ(size.left, 0) << size.name;
      EXPECT_EQ(size.bottom, 0) << size.name;
    }
    EXPECT_EQ(offered, table);
    EXPECT_EQ(table.size(), printer.profile.pageSizes.count);
  }
}

TEST(Ppd, CustomSizesWithinThePrintersRange) {
  for (const Printer& printer : kPrinters) {
    SCOPED_TRACE(printer.name);
    Ppd ppd = open_ppd(printer);
    ASSERT_NE(ppd, nullptr);
    EXPECT_TRUE(ppd->variable_sizes);
    // Every named size lies within the custom range, up to 4.09 in wide.
    for (const PageSize& size : printer.profile.pageSizes) {
      ppd_size_t* named = ppdPageSize(ppd.get(), size.name);
      ASSERT_NE(named, nullptr) << size.name;
      EXPECT_GE(named->width, ppd->custom_min[0]) << size.name;
      EXPECT_GE(named->length, ppd->custom_min[1]) << size.name;
      EXPECT_LE(named->width, ppd->custom_max[0]) << size.name;
      EXPECT_LE(named->length, ppd->custom_max[1]) << size.name;
    }
    EXPECT_LE(ppd->custom_max[0], 4.09f * 72 + 0.01f);
  }
}

TEST(Ppd, FeedsTheFilterRaster) {
  for (const Printer& printer : kPrinters) {
    SCOPED_TRACE(printer.name);
    Ppd ppd = open_ppd(printer);
    ASSERT_NE(ppd, nullptr);
    ASSERT_EQ(ppd->num_filters, 1);
    EXPECT_EQ(std::string(ppd->filters[0]), std::string("application/vnd.cups-raster 100 ") + printer.program);
    EXPECT_FALSE(ppd->manual_copies);  // the raster's NumCopies carries the copies
  }
}

// The PPD's version is the project's, the one the packages carry.
TEST(Ppd, FileVersionIsTheProjectVersion) {
  for (const Printer& printer : kPrinters) {
    SCOPED_TRACE(printer.name);
    Ppd ppd = open_ppd(printer);
    ASSERT_NE(ppd, nullptr);
    ppd_attr_t* version = ppdFindAttr(ppd.get(), "FileVersion", nullptr);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version->value, PROJECT_VERSION);
  }
}

// The raster header that libcups makes from the PPD's defaults, as the
// raster-producing filters do: 203 dpi, 8-bit gray, 0 darkest, chunky.
TEST(Ppd, DefaultRasterIs203DpiEightBitGray) {
  for (const Printer& printer : kPrinters) {
    SCOPED_TRACE(printer.name);
    Ppd ppd = open_ppd(printer);
    ASSERT_NE(ppd, nullptr);
    ppdMarkDefaults(ppd.get());
    cups_page_header2_t header{};
    ASSERT_EQ(cupsRasterInterpretPPD(&header, ppd.get(), 0, nullptr, nullptr), 0) << cupsRasterErrorString();
    EXPECT_EQ(header.HWResolution[0], 203u);
    EXPECT_EQ(header.HWResolution[1], 203u);
    EXPECT_EQ(header.cupsBitsPerColor, 8u);
    EXPECT_EQ(header.cupsBitsPerPixel, 8u);
    EXPECT_EQ(header.cupsColorSpace, CUPS_CSPACE_W);
    EXPECT_EQ(header.cupsColorOrder, CUPS_ORDER_CHUNKED);
    // The default label, 4 x 6 in.
    EXPECT_EQ(header.cupsWidth, 812u);
    EXPECT_EQ(header.cupsHeight, 1218u);
    EXPECT_EQ(header.cupsBytesPerLine, header.cupsWidth);
  }
}

// Every job option key the filter reads is offered, with a default whose
// keyword is one the filter reads, and only the filter's keys are offered.
TEST(Ppd, OffersEveryOptionTheFilterReads) {
  for (const Printer& printer : kPrinters) {
    SCOPED_TRACE(printer.name);
    Ppd ppd = open_ppd(printer);
    ASSERT_NE(ppd, nullptr);
    std::set<std::string> ppdKeywords;
    for (const SettingKey& key : printer.profile.ppdKeys) ppdKeywords.insert(key.name);
    for (const SettingKey& key : printer.profile.optionKeys) {
      ppd_option_t* option = ppdFindOption(ppd.get(), key.name);
      if (std::strcmp(key.name, kUnofferedKey) == 0) {
        EXPECT_EQ(option, nullptr);
        continue;
      }
      ASSERT_NE(option, nullptr) << key.name;
      EXPECT_NE(option->text[0], '\0') << key.name;
      const std::string keyword = std::string("Default") + key.name;
      EXPECT_EQ(ppdKeywords.count(keyword), 1u) << keyword;
      ppd_attr_t* attr = ppdFindAttr(ppd.get(), keyword.c_str(), nullptr);
      ASSERT_NE(attr, nullptr) << keyword;
      EXPECT_STREQ(attr->value, option->defchoice) << keyword;
      EXPECT_NE(ppdFindChoice(option, option->defchoice), nullptr) << keyword;
    }
    ASSERT_NE(ppdFindAttr(ppd.get(), "DefaultPageSize", nullptr), nullptr);
    EXPECT_STREQ(ppdFindAttr(ppd.get(), "DefaultPageSize", nullptr)->value, "4.00x6.00in");
    // Besides the filter's keys, only what CUPS reads to make the raster,
    // each with the one choice the filter takes.
    std::set<std::string> filterKeys;
    for (const SettingKey& key : printer.profile.optionKeys) filterKeys.insert(key.name);
    for (ppd_option_t* option = ppdFirstOption(ppd.get()); option != nullptr; option = ppdNextOption(ppd.get())) {
      const std::string keyword = option->keyword;
      if (keyword == "PageSize" || keyword == "PageRegion") continue;
      if (keyword == "ColorModel" || keyword == "Resolution") {
        ASSERT_EQ(option->num_choices, 1) << keyword;
        EXPECT_STREQ(option->choices[0].choice, keyword == "ColorModel" ? "Gray" : "203dpi") << keyword;
        continue;
      }
      EXPECT_EQ(filterKeys.count(keyword), 1u) << keyword << " is offered but the filter does not read it";
    }
  }
}

// The number a choice gives the filter: its leading decimal integer.
long choice_number(const ppd_choice_t& choice) {
  char* end = nullptr;
  long value = std::strtol(choice.choice, &end, 10);
  EXPECT_EQ(*end, '\0') << choice.choice;
  EXPECT_NE(choice.text[0], '\0') << choice.choice;
  return value;
}

// The numbers of an option's choices, in order.
std::vector<long> choice_numbers(ppd_file_t* ppd, const char* keyword) {
  std::vector<long> numbers;
  ppd_option_t* option = ppdFindOption(ppd, keyword);
  EXPECT_NE(option, nullptr) << keyword;
  if (option == nullptr) return numbers;
  for (int i = 0; i < option->num_choices; ++i) numbers.push_back(choice_number(option->choices[i]));
  return numbers;
}

std::vector<long> counting(long first, long last, long step = 1) {
  std::vector<long> numbers;
  for (long n = first; n <= last; n += step) numbers.push_back(n);
  return numbers;
}

TEST(Ppd, ChoicesCarryTheValuesTheFilterExpects) {
  for (const Printer& printer : kPrinters) {
    SCOPED_TRACE(printer.name);
    Ppd ppd = open_ppd(printer);
    ASSERT_NE(ppd, nullptr);
    EXPECT_EQ(choice_numbers(ppd.get(), "Darkness"), counting(0, printer.darknessMax));
    // Divided by 10: 2 to 6 inches per second.
    EXPECT_EQ(choice_numbers(ppd.get(), "PrintSpeed"), counting(20, 60, 10));
    EXPECT_EQ(choice_numbers(ppd.get(), "PrintMode"), counting(0, 4));
    // Offsets: none first, then growing, in whole millimetres.
    for (const char* offset : {"Horizontal", "Vertical"}) {
      const std::vector<long> dots = choice_numbers(ppd.get(), offset);
      ASSERT_GE(dots.size(), 2u) << offset;
      EXPECT_EQ(dots[0], 0) << offset;
      for (size_t i = 1; i < dots.size(); ++i) {
        EXPECT_GT(dots[i], dots[i - 1]) << offset;
        EXPECT_EQ(dots[i] % 8, 0) << offset << ": whole millimetres";
      }
    }
  }
  Ppd tspl = open_ppd(kPrinters[1]);
  ASSERT_NE(tspl, nullptr);
  EXPECT_EQ(choice_numbers(tspl.get(), "MediaTracking"), counting(0, 1));
  EXPECT_EQ(choice_numbers(tspl.get(), "TransferSpeed"), counting(0, 1));
}

}  // namespace
