// Which driver a printer gets when it adds itself: device IDs written after
// the makers' published naming, and the answers of ZPL ~HI and TSPL ~!T.
#include <gtest/gtest.h>

#include <string>

#include "app/drivers/driver_choice.h"
#include "app/drivers/printer_query.h"

namespace {

// The driver name chosen for a device ID, or "none".
std::string chosen(const std::string& deviceId) {
  const app::DriverChoice choice = app::driver_for_device_id(deviceId);
  return choice.driver != nullptr ? choice.driver->driverName : "none";
}

TEST(DriverChoice, DeviceIdsOfPrinterFamilies) {
  const struct {
    const char* deviceId;
    const char* driver;
    bool resolutionKnown;
  } cases[] = {
      // ZPL desktop and industrial printers: the resolution in the model name.
      {"MANUFACTURER:Zebra Technologies;COMMAND SET:ZPL;MODEL:ZTC ZD420-300dpi ZPL;CLASS:PRINTER;",
       "quillon_zpl_300dpi", true},
      {"MFG:Zebra Technologies;CMD:ZPL;MDL:ZTC ZD620-203dpi ZPL;CLS:PRINTER;DES:Zebra ZD620;", "quillon_zpl_203dpi",
       true},
      {"MFG:Zebra Technologies;CMD:ZPL;MDL:ZTC ZT610-600dpi ZPL;CLS:PRINTER;", "quillon_zpl_600dpi", true},
      {"MFG:Zebra Technologies;CMD:ZPL;MDL:ZTC ZD410-300dpi ZPL;CLS:PRINTER;", "quillon_zpl_300dpi_2in", true},
      {"MFG:Zebra Technologies;CMD:ZPL;MDL:ZTC ZD410-203dpi ZPL;CLS:PRINTER;", "quillon_zpl_203dpi_2in", true},
      // Families whose name alone tells the resolution or head.
      {"MANUFACTURER:Zebra Technologies;COMMAND SET:ZPL;MODEL:ZTC GX430t;CLASS:PRINTER;", "quillon_zpl_300dpi", true},
      {"MANUFACTURER:Zebra Technologies;COMMAND SET:ZPL;MODEL:ZTC GK420d;CLASS:PRINTER;", "quillon_zpl_203dpi", true},
      {"MFG:Zebra;CMD:EPL2,ZPL;MDL:TLP2824 Plus;", "quillon_zpl_203dpi_2in", true},
      // A ZPL printer whose name tells nothing: the common 203 dpi.
      {"MFG:Zebra Technologies;CMD:ZPL;MDL:ZTC ZT230;CLS:PRINTER;", "quillon_zpl_203dpi", false},
      // TSPL printers: the resolution from the series' model numbers.
      {"MANUFACTURER:TSC;COMMAND SET:TSPL2;MODEL:TE300;CLASS:PRINTER;", "quillon_tspl_300dpi", true},
      {"MFG:TSC;CMD:TSPL;MDL:TE200;", "quillon_tspl_203dpi", true},
      {"MFG:TSC;CMD:TSPL2;MDL:TTP-344M Pro;", "quillon_tspl_300dpi", true},
      {"MFG:TSC;CMD:TSPL2;MDL:TTP-244 Pro;", "quillon_tspl_203dpi", true},
      // 600 dpi: no TSPL driver of ours, so the common one, said so.
      {"MFG:TSC;CMD:TSPL2;MDL:MH641T;", "quillon_tspl_203dpi", false},
      // Another maker's TSPL printer with the resolution in its name, and one without.
      {"MFG:Printer Maker;CMD:TSPL;MDL:Label 4 300 DPI;", "quillon_tspl_300dpi", true},
      {"MFG:Printer Maker;CMD:TSPL;MDL:XP-365B;", "quillon_tspl_203dpi", false},
      // Not a printer of ours.
      {"MFG:Zebra;CMD:EPL2;MDL:LP2844;", "none", false},
      {"MFG:HP;CMD:PJL,PCL,POSTSCRIPT;MDL:LaserJet 4000;", "none", false},
      {"", "none", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chosen(c.deviceId), c.driver) << c.deviceId;
    EXPECT_EQ(app::driver_for_device_id(c.deviceId).resolutionKnown, c.resolutionKnown) << c.deviceId;
  }
}

// The device ID of each of our drivers chooses that driver again (PAPPL's
// "drivers -o device-id=..." and Find-Devices).
TEST(DriverChoice, EachDriversOwnDeviceIdChoosesIt) {
  for (const app::LabelLanguage& driver : app::label_languages()) {
    EXPECT_EQ(chosen(driver.deviceId), driver.driverName);
    EXPECT_NE(std::string(driver.deviceId).find(driver.statusLanguage == app::StatusLanguage::Zpl ? "CMD:ZPL;" : "CMD:TSPL;"),
              std::string::npos);
  }
}

// ~HI answers: model, firmware, dots per mm (8, 12, 24), memory, options.
TEST(PrinterQuery, HostIdentification) {
  const struct {
    const char* answer;
    bool valid;
    const char* model;
    int resolution;
  } cases[] = {
      {"\x02ZD420-300dpi,V84.20.18Z,12,8176KB\x03\r\n", true, "ZD420-300dpi", 300},
      {"\x02ZT610,V92.21.21Z,24,1048576KB,F\x03", true, "ZT610", 600},
      {"\x02GK420d,V61.17.17Z,8,8192KB\x03", true, "GK420d", 203},
      {"\x02LP2824,V45.11.7Z,6,512KB\x03", true, "LP2824", 0},  // 152 dpi: no driver of ours
      {"\x02ZT610,V92.21.21Z,10,8192KB\x03", false, "", 0},     // no such density
      {"\x02ZT610,V92.21.21Z\x03", false, "", 0},               // too few fields
      {"ZT610,V92.21.21Z,24,8192KB", false, "", 0},             // no framing
      {"\x02ZT610,V92.21.21Z,24,8192KB", false, "", 0},         // cut short
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    app::PrinterIdentity identity;
    EXPECT_EQ(app::parse_host_identification(c.answer, identity), c.valid) << c.answer;
    if (!c.valid) continue;
    EXPECT_EQ(identity.model, c.model);
    EXPECT_EQ(identity.resolution, c.resolution);
    EXPECT_EQ(identity.language, app::StatusLanguage::Zpl);
  }
}

// ~!T answers the model name only: the resolution comes from the name.
TEST(PrinterQuery, ModelName) {
  app::PrinterIdentity identity;
  ASSERT_TRUE(app::parse_model_name("TE300\r", identity));
  EXPECT_EQ(identity.model, "TE300");
  EXPECT_EQ(identity.language, app::StatusLanguage::Tspl);
  EXPECT_STREQ(app::driver_for_model(identity.language, identity.model, identity.resolution).driver->driverName,
               "quillon_tspl_300dpi");
  EXPECT_FALSE(app::parse_model_name("", identity));
  EXPECT_FALSE(app::parse_model_name(std::string("\x01\x02\xff", 3), identity));
}

}  // namespace
