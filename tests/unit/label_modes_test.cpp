// The commands the printer application's settings add to a label: label
// mode, black-mark sensing, media type and sizes in the printer's own dots.
// With none of them set the writers send what the filters send (pinned by
// the output tests beside this one).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "frame/print_doc.h"
#include "tspl/tspl_writer.h"
#include "zpl/zpl_writer.h"

namespace {

// Collects what a writer sends.
class StringSink final : public OutputSink {
 public:
  std::string text;

 protected:
  bool put(const void* data, size_t length) override {
    text.append(static_cast<const char*>(data), length);
    return true;
  }
  bool push() override { return true; }
};

// One label of an 8 x 1 dot white page written with doc.
std::string label(PageWriter writer, const print_doc& doc) {
  uint8_t gray[8] = {255, 255, 255, 255, 255, 255, 255, 255};
  uint8_t bitmap[1] = {0};
  PageImage page{gray, bitmap, 1, 1, 1, 0, false};
  StringSink out;
  EXPECT_TRUE(writer(doc, page, out));
  return out.text;
}

// A 4 x 6 in label as the application states it at 300 dpi.
print_doc app_doc() {
  print_doc doc{};
  doc.pageWidth = 102;
  doc.pageHeight = 152;
  doc.speed = 4;
  doc.darkness = 15;
  return doc;
}

// The ZPL format header for the label mode, tracking and media type fields.
TEST(LabelModes, ZplHeader) {
  struct Case {
    int16_t labelMode, zplTracking, blackMark, mediaType;
    const char* header;
  };
  const Case cases[] = {
      {kLabelModeNone, 0, 0, 0, "^MN^XA^LH0,0^MMT^PW816^LS0^POI^LL1216\r\n"},  // the filter's own
      {kLabelModeTearOff, 2, 0, 0, "^MNY^XA^LH0,0^MMT^PW816^LS0^POI^LL1216\r\n"},
      {kLabelModePeelOff, 2, 0, 0, "^MNY^XA^LH0,0^MMP^PW816^LS0^POI^LL1216\r\n"},
      {kLabelModeCutter, 2, 0, 0, "^MNY^XA^LH0,0^MMC^PW816^LS0^POI^LL1216\r\n"},
      {kLabelModeRewind, 2, 0, 0, "^MNY^XA^LH0,0^MMR^PW816^LS0^POI^LL1216\r\n"},
      {kLabelModeTearOff, 1, 0, 0, "^MNN^XA^LH0,0^MMT^PW816^LS0^POI^LL1216\r\n"},
      {kLabelModeTearOff, 2, 1, 0, "^MNM^XA^LH0,0^MMT^PW816^LS0^POI^LL1216\r\n"},
      {kLabelModeTearOff, 2, 0, kMediaTypeDirectThermal, "^MNY^XA^LH0,0^MMT^PW816^LS0^POI^LL1216^MTD\r\n"},
      {kLabelModeTearOff, 2, 0, kMediaTypeThermalTransfer, "^MNY^XA^LH0,0^MMT^PW816^LS0^POI^LL1216^MTT\r\n"},
  };
  for (const Case& c : cases) {
    print_doc doc = app_doc();
    doc.labelMode = c.labelMode;
    doc.zplMediaTracking = c.zplTracking;
    doc.blackMark = c.blackMark;
    doc.mediaType = c.mediaType;
    const std::string out = label(write_zpl_label, doc);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.header) << c.labelMode << "/" << c.mediaType;
  }
}

// ^PW and ^LL in the printer's dots when the application states them:
// 4 x 6 in at 203, 300 and 600 dpi.
TEST(LabelModes, ZplSizeInThePrintersDots) {
  const struct {
    int16_t width, length;
  } sizes[] = {{812, 1218}, {1200, 1800}, {2400, 3600}};
  for (const auto& size : sizes) {
    print_doc doc = app_doc();
    doc.widthDots = size.width;
    doc.lengthDots = size.length;
    const std::string expected =
        "^PW" + std::to_string(size.width) + "^LS0^POI^LL" + std::to_string(size.length) + "\r\n";
    EXPECT_NE(label(write_zpl_label, doc).find(expected), std::string::npos) << size.width;
  }
}

// The TSPL set-up between SHIFT and CLS, and the sensing line after SIZE.
TEST(LabelModes, TsplSetup) {
  struct Case {
    int16_t labelMode, mediaTracking, blackMark, mediaType;
    const char* sensing;
    const char* finishing;
  };
  const char* const kFilterFinishing = "SET PEEL OFF\r\nSET CUTTER OFF\r\nSET PARTIAL_CUTTER OFF\r\nSET TEAR ON\r\n";
  const Case cases[] = {
      {kLabelModeNone, 1, 0, 0, "GAP 0.120,0.000\r\n", kFilterFinishing},  // the filter's own
      {kLabelModeTearOff, 0, 0, 0, "GAP 0.000,0.000\r\n", kFilterFinishing},
      {kLabelModePeelOff, 1, 0, 0, "GAP 0.120,0.000\r\n",
       "SET PEEL ON\r\nSET CUTTER OFF\r\nSET PARTIAL_CUTTER OFF\r\nSET TEAR OFF\r\n"},
      {kLabelModeCutter, 1, 0, 0, "GAP 0.120,0.000\r\n",
       "SET PEEL OFF\r\nSET CUTTER 1\r\nSET PARTIAL_CUTTER OFF\r\nSET TEAR OFF\r\n"},
      {kLabelModeCutterBatch, 1, 0, 0, "GAP 0.120,0.000\r\n",
       "SET PEEL OFF\r\nSET CUTTER BATCH\r\nSET PARTIAL_CUTTER OFF\r\nSET TEAR OFF\r\n"},
      {kLabelModeTearOff, 1, 1, 0, "BLINE 0.120,0.000\r\n", kFilterFinishing},
      {kLabelModeTearOff, 1, 0, kMediaTypeDirectThermal, "GAP 0.120,0.000\r\n",
       "SET PEEL OFF\r\nSET CUTTER OFF\r\nSET PARTIAL_CUTTER OFF\r\nSET TEAR ON\r\nSET RIBBON OFF\r\n"},
      {kLabelModeTearOff, 1, 0, kMediaTypeThermalTransfer, "GAP 0.120,0.000\r\n",
       "SET PEEL OFF\r\nSET CUTTER OFF\r\nSET PARTIAL_CUTTER OFF\r\nSET TEAR ON\r\nSET RIBBON ON\r\n"},
  };
  for (const Case& c : cases) {
    print_doc doc = app_doc();
    doc.labelMode = c.labelMode;
    doc.mediaTracking = c.mediaTracking;
    doc.blackMark = c.blackMark;
    doc.mediaType = c.mediaType;
    const std::string out = label(write_tspl_label, doc);
    const std::string expected = std::string("SIZE 102mm,152mm\r\n") + c.sensing + "SPEED 4\r\nDENSITY 15\r\n" +
                                 "DIRECTION 0,0\r\nREFERENCE 0,0\r\nOFFSET 0.000\r\nSHIFT 0\r\n" + c.finishing +
                                 "CLS\r\n";
    EXPECT_EQ(out.substr(0, expected.size()), expected) << c.labelMode << "/" << c.mediaType;
  }
}

}  // namespace
