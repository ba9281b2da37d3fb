// The application's own mapping of IPP choices onto the printers' settings,
// its media names and its page collection.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <pappl/pappl.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/drivers/job_settings.h"
#include "app/drivers/label_language.h"
#include "app/drivers/media_names.h"
#include "app/jobs/gray_page.h"
#include "raster/gray2bytes.h"

namespace {

const app::LabelLanguage& zpl() { return *app::find_language("quillon_zpl_203dpi"); }
const app::LabelLanguage& tspl() { return *app::find_language("quillon_tspl_203dpi"); }

// printer-darkness-configured plus print-darkness onto ~SD 0..30 and DENSITY 0..15.
TEST(DarknessTest, MapsOntoEachLanguagesRange) {
  struct Case {
    int configured, job, sd, density;
  } cases[] = {
      {50, 0, 15, 8},  {0, 0, 0, 0},      {100, 0, 30, 15}, {50, 50, 30, 15},
      {50, -100, 0, 0}, {100, 100, 30, 15}, {20, 0, 6, 3},    {70, -10, 18, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::darkness_value(zpl(), c.job, c.configured), c.sd) << c.configured << "+" << c.job;
    EXPECT_EQ(app::darkness_value(tspl(), c.job, c.configured), c.density) << c.configured << "+" << c.job;
  }
}

// print-speed in hundredths of mm/s onto 2..6 in/s; none means 4 in/s.
TEST(SpeedTest, MapsOntoInchesPerSecond) {
  const int cases[][2] = {{0, 4}, {5080, 2}, {7620, 3}, {10160, 4}, {15240, 6}, {2540, 2}, {30000, 6}, {-5, 4}};
  for (const auto& c : cases) EXPECT_EQ(app::speed_value(c[0]), c[1]) << c[0];
}

// The job's print mode wins; photo or high quality pick the dither; else the
// printer's default, else the threshold.
TEST(PrintModeTest, ResolvesInOrder) {
  struct Case {
    const char* job;
    const char* printerDefault;
    bool photo, high;
    int mode;
  } cases[] = {
      {"clustered-8x8", "threshold-155", true, true, 3}, {"", "threshold-155", true, false, 4},
      {"", "threshold-128", false, true, 4},             {"", "dither-8x8", false, false, 2},
      {"", "", false, false, 1},                         {"no-such-mode", "threshold-128", false, false, 0},
  };
  for (const Case& c : cases) {
    app::JobChoices choices;
    choices.jobPrintMode = c.job;
    choices.defaultPrintMode = c.printerDefault;
    choices.photo = c.photo;
    choices.highQuality = c.high;
    EXPECT_EQ(app::resolve_job_settings(zpl(), choices).mode, c.mode) << c.job << "/" << c.printerDefault;
  }
}

// Size, offsets, tracking and zlib as the writers take them.
TEST(JobSettingsTest, SizesOffsetsTrackingAndZlib) {
  app::JobChoices choices;
  choices.mediaWidth = 5080;  // 2 x 1 in
  choices.mediaLength = 2540;
  choices.leftOffset = 250;  // 2.5 mm = 20 dots
  choices.topOffset = 100;   // 1 mm = 8 dots
  choices.continuousMedia = true;
  choices.zlibBitmap = true;
  choices.copies = 7;
  const print_doc t = app::resolve_job_settings(tspl(), choices);
  EXPECT_EQ(t.pageWidth, 51);
  EXPECT_EQ(t.pageHeight, 25);
  EXPECT_EQ(t.horizontal, 20);
  EXPECT_EQ(t.vertical, 8);
  EXPECT_EQ(t.mediaTracking, 0);
  EXPECT_EQ(t.isZlib, 1);
  EXPECT_EQ(t.copies, 7);
  EXPECT_EQ(app::resolve_job_settings(zpl(), choices).isZlib, 0);  // ZPL has no zlib BITMAP
  EXPECT_EQ(app::resolve_job_settings(zpl(), choices).zplMediaTracking, 1);  // ^MNN
  choices.continuousMedia = false;
  EXPECT_EQ(app::resolve_job_settings(tspl(), choices).mediaTracking, 1);
  EXPECT_EQ(app::resolve_job_settings(zpl(), choices).zplMediaTracking, 2);  // ^MNY
}

// Sizes and offsets in each driver's own dots: a 4 x 6 in label with
// 0.25 in offsets; label mode, black marks and media type from the choices.
TEST(JobSettingsTest, EachDriversDotsModesAndMedia) {
  const struct {
    const char* driver;
    int widthDots, lengthDots, offsetDots;
  } cases[] = {
      {"quillon_zpl_203dpi", 812, 1218, 51},  {"quillon_zpl_300dpi", 1200, 1800, 75},
      {"quillon_zpl_600dpi", 2400, 3600, 150}, {"quillon_tspl_203dpi", 812, 1218, 51},
      {"quillon_tspl_300dpi", 1200, 1800, 75},
  };
  app::JobChoices choices;  // 4 x 6 in
  choices.leftOffset = choices.topOffset = 635;
  for (const auto& c : cases) {
    const app::LabelLanguage* driver = app::find_language(c.driver);
    ASSERT_NE(driver, nullptr) << c.driver;
    const print_doc doc = app::resolve_job_settings(*driver, choices);
    EXPECT_EQ(doc.widthDots, c.widthDots) << c.driver;
    EXPECT_EQ(doc.lengthDots, c.lengthDots) << c.driver;
    EXPECT_EQ(doc.horizontal, c.offsetDots) << c.driver;
    EXPECT_EQ(doc.vertical, c.offsetDots) << c.driver;
    EXPECT_EQ(doc.pageWidth, 102) << c.driver;  // TSPL's SIZE stays in millimetres
  }
  const struct {
    int papplMode;
    int16_t labelMode;
  } modes[] = {{0, kLabelModeNone},
               {PAPPL_LABEL_MODE_TEAR_OFF, kLabelModeTearOff},
               {PAPPL_LABEL_MODE_PEEL_OFF, kLabelModePeelOff},
               {PAPPL_LABEL_MODE_CUTTER, kLabelModeCutter},
               {PAPPL_LABEL_MODE_CUTTER_DELAYED, kLabelModeCutterBatch},
               {PAPPL_LABEL_MODE_REWIND, kLabelModeRewind},
               {PAPPL_LABEL_MODE_KIOSK, kLabelModeNone}};
  for (const auto& m : modes) {
    choices.labelMode = m.papplMode;
    EXPECT_EQ(app::resolve_job_settings(zpl(), choices).labelMode, m.labelMode) << m.papplMode;
  }
  choices.markedMedia = true;
  choices.mediaType = "thermal-transfer";
  EXPECT_EQ(app::resolve_job_settings(tspl(), choices).blackMark, 1);
  EXPECT_EQ(app::resolve_job_settings(tspl(), choices).mediaType, kMediaTypeThermalTransfer);
  choices.mediaType = "printer-setting";
  EXPECT_EQ(app::resolve_job_settings(tspl(), choices).mediaType, kMediaTypeNone);
}

// Every named size becomes a PWG name that libcups reads back to the same
// size, with no dot in its name part.
TEST(MediaNamesTest, EveryTableSizeIsAValidPwgName) {
  for (const app::LabelLanguage& language : app::label_languages()) {
    const auto sizes = app::media_for_table(language.namedSizes);
    EXPECT_GE(sizes.size(), 15u);
    for (const app::MediaSize& size : sizes) {
      pwg_media_t* pwg = pwgMediaForPWG(size.pwgName.c_str());
      ASSERT_NE(pwg, nullptr) << size.pwgName;
      EXPECT_NEAR(pwg->width, size.width, 1) << size.pwgName;
      EXPECT_NEAR(pwg->length, size.length, 1) << size.pwgName;
      const std::string name = size.pwgName.substr(3, size.pwgName.rfind('_') - 3);
      EXPECT_EQ(name.find('.'), std::string::npos) << size.pwgName;
    }
  }
  const app::MediaSize fourBySix = app::media_for_table_name("4.00x6.00in");
  EXPECT_EQ(fourBySix.pwgName, app::kDefaultMedia);
  EXPECT_EQ(fourBySix.width, 10160);
  EXPECT_EQ(app::media_for_table_name("100mmx150mm").pwgName, "om_100x150-label_100x150mm");
  EXPECT_EQ(app::media_for_table_name("2.25x1.25in").pwgName, "oe_2-25x1-25-label_2.25x1.25in");
  EXPECT_TRUE(app::media_for_table_name("Custom").pwgName.empty());
  // libcups returns its own buffer, reused by the next call: read at once.
  pwg_media_t* low = pwgMediaForPWG(app::kCustomMinimum);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->width, 1270);
  EXPECT_EQ(low->length, 635);
  pwg_media_t* high = pwgMediaForPWG(app::kCustomMaximum);
  ASSERT_NE(high, nullptr);
  EXPECT_NEAR(high->width, 10389, 1);
  EXPECT_EQ(high->length, 99060);
}

// CUPS's driverless queues name each size by the nearest standard size
// (libcups' pwgMediaForSize) and send that size: it prints as the label
// (4 x 6.5 in comes as PRC 1, 102 x 165 mm), and no two labels merge.
TEST(MediaNamesTest, TheSizeCupsSendsForALabelPrintsAsTheLabel) {
  for (const app::LabelLanguage& language : app::label_languages())
    for (const app::MediaSize& size : app::media_for_table(language.namedSizes)) {
      pwg_media_t* cups = pwgMediaForSize(size.width, size.length);
      ASSERT_NE(cups, nullptr) << size.pwgName;
      int width = cups->width, length = cups->length;
      app::snap_to_label_size(width, length);
      EXPECT_EQ(width, size.width) << size.pwgName << " sent as " << cups->pwg;
      EXPECT_EQ(length, size.length) << size.pwgName << " sent as " << cups->pwg;
    }
  int width = 10000, length = 15000;  // 100 x 150 mm stays itself, not 4 x 6 in
  app::snap_to_label_size(width, length);
  EXPECT_EQ(width, 10000);
  EXPECT_EQ(length, 15000);
  width = 21000, length = 29700;  // A4 is no label: unchanged
  app::snap_to_label_size(width, length);
  EXPECT_EQ(width, 21000);
  EXPECT_EQ(length, 29700);
}

// Pages beyond the largest label are refused before anything is allocated.
TEST(GrayPageTest, RefusesSizesBeyondTheLargestLabel) {
  app::GrayPage page;
  EXPECT_FALSE(page.start(0, 100, 0));
  EXPECT_FALSE(page.start(100, 0, 0));
  EXPECT_FALSE(page.start(app::kMaxWidthDots + 1, 100, 0));
  EXPECT_FALSE(page.start(100, app::kMaxLengthDots + 1, 0));
  EXPECT_FALSE(page.start(0xFFFFFFFFu, 0xFFFFFFFFu, 0));
  EXPECT_TRUE(page.start(app::kMaxWidthDots, app::kMaxLengthDots, 0));
  EXPECT_TRUE(page.start(app::kMaxWidthDots, app::kMaxLengthDots, 0, app::RowOrder::kAnyOrder));
}

// 1-bit rows (1 black) and black_8 rows (255 black) become dots; a row
// shorter than the page is blank beyond its samples (whatever row came
// before it); rows beyond the page and rows never written stay blank.
TEST(GrayPageTest, TurnsBitmapAndInvertedGrayRowsIntoDots) {
  for (app::RowOrder order : {app::RowOrder::kWhole, app::RowOrder::kAnyOrder}) {
    app::GrayPage page;
    ASSERT_TRUE(page.start(12, 4, 0, order));
    const uint8_t bits[2] = {0xA0, 0x10};  // dots at x = 0, 2 and 11
    page.put_bitmap_row(0, bits, 12);
    uint8_t black8[12] = {};
    black8[5] = 255;
    page.put_gray_row(1, black8, 12, true);
    const uint8_t dark[12] = {};
    page.put_gray_row(2, dark, 3, false);  // three dark samples, the rest blank
    page.put_gray_row(7, dark, 12, false);  // beyond the page: dropped
    PageImage image = page.image(1);
    ASSERT_TRUE(image.made);
    EXPECT_EQ(image.bytesPerRow, 2u);
    EXPECT_EQ(image.rows, 4u);
    const std::vector<uint8_t> dots(image.bitmap, image.bitmap + 8);
    EXPECT_EQ(dots, (std::vector<uint8_t>{0xA0, 0x10, 0x04, 0x00, 0xE0, 0x00, 0x00, 0x00}));
  }
}

// The dithers keep their phase from row to row: a page written row by row,
// or a column at a time, gets the dots of the whole page converted at once.
TEST(GrayPageTest, RowsGetTheDitherOfTheirPlaceOnThePage) {
  const uint32_t width = 40, rows = 37;
  const uint32_t bytesPerRow = (width + 7) / 8;
  std::vector<uint8_t> gray(size_t(bytesPerRow) * 8 * rows, 255);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < width; ++x) gray[y * bytesPerRow * 8 + x] = uint8_t((x * 7 + y * 5) % 256);
  for (int mode = 0; mode <= 4; ++mode) {
    std::vector<uint8_t> expected(size_t(bytesPerRow) * rows, 0);
    Gray2Bytes(gray.data(), expected.data(), int(bytesPerRow), int(rows), mode);
    app::GrayPage whole, columns;
    ASSERT_TRUE(whole.start(width, rows, mode));
    ASSERT_TRUE(columns.start(width, rows, mode, app::RowOrder::kAnyOrder));
    for (uint32_t y = 0; y < rows; ++y) whole.put_gray_row(y, &gray[y * bytesPerRow * 8], width, false);
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t y = 0; y < rows; ++y) columns.row(y)[x] = gray[y * bytesPerRow * 8 + x];
    const PageImage a = whole.image(1), b = columns.image(1);
    EXPECT_EQ(std::vector<uint8_t>(a.bitmap, a.bitmap + expected.size()), expected) << "mode " << mode;
    EXPECT_EQ(std::vector<uint8_t>(b.bitmap, b.bitmap + expected.size()), expected) << "mode " << mode;
  }
}

}  // namespace
