// Which driver a printer gets when it adds itself.
#include "app/drivers/driver_choice.h"

#include <atomic>
#include <cctype>
#include <cstring>

#include "app/drivers/printer_query.h"

namespace app {

namespace {

std::atomic<pappl_system_t*> g_logSystem{nullptr};

// text in upper case.
std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The value of the first of two keys in parsed device ID pairs, or empty.
std::string id_value(int count, cups_option_t* pairs, const char* key, const char* shortKey) {
  const char* value = cupsGetOption(key, count, pairs);
  if (value == nullptr) value = cupsGetOption(shortKey, count, pairs);
  return value != nullptr ? value : "";
}

// The language of a command set list ("ZPL,EPL2", "TSPL2"): its first ZPL
// or TSPL entry. False when it has neither.
bool language_of_command_set(const std::string& commandSet, StatusLanguage& language) {
  size_t start = 0;
  while (start <= commandSet.size()) {
    size_t end = commandSet.find(',', start);
    if (end == std::string::npos) end = commandSet.size();
    std::string entry = upper(commandSet.substr(start, end - start));
    entry.erase(0, entry.find_first_not_of(' '));
    if (entry.compare(0, 3, "ZPL") == 0) {
      language = StatusLanguage::Zpl;
      return true;
    }
    if (entry.compare(0, 4, "TSPL") == 0) {
      language = StatusLanguage::Tspl;
      return true;
    }
    start = end + 1;
  }
  return false;
}

// A resolution the model name states: "203dpi", "300 dpi", "600-dpi"
// (200 is how some makers round 203). 0 when it states none.
int stated_resolution(const std::string& model) {
  const std::string name = upper(model);
  static const struct {
    const char* digits;
    int dpi;
  } kStated[] = {{"203", 203}, {"200", 203}, {"300", 300}, {"600", 600}};
  for (const auto& stated : kStated)
    for (const char* separator : {"", " ", "-"}) {
      const std::string text = std::string(stated.digits) + separator + "DPI";
      const size_t at = name.find(text);
      if (at != std::string::npos && (at == 0 || !std::isdigit(static_cast<unsigned char>(name[at - 1]))))
        return stated.dpi;
    }
  return 0;
}

// True when the model name states a 2 in head ("2in", "2 inch", "2-inch").
bool states_narrow_head(const std::string& model) {
  const std::string name = upper(model);
  for (const char* text : {"2IN", "2 IN", "2-IN"}) {
    const size_t at = name.find(text);
    if (at != std::string::npos && (at == 0 || name[at - 1] == ' ' || name[at - 1] == '-' || name[at - 1] == '_'))
      return true;
  }
  return false;
}

// Printer families whose model name tells their resolution or 2 in head,
// from the makers' published specifications. The model name is matched
// from its start or after a space ("ZTC GX430t").
struct Family {
  const char* model;  // upper case
  int resolution;     // 0: not told by the name
  bool narrowHead;
};
const Family kFamilies[] = {
    {"GK420", 203, false},  // GK420d/GK420t: 203 dpi only
    {"GX420", 203, false},  // GX420d/GX420t: 203 dpi
    {"GX430", 300, false},  // GX430t: the 300 dpi model of the GX series
    {"LP 2824", 203, true}, {"LP2824", 203, true}, {"TLP 2824", 203, true}, {"TLP2824", 203, true},
    {"LP 2844", 203, false}, {"LP2844", 203, false}, {"TLP 2844", 203, false}, {"TLP2844", 203, false},
    {"ZD410", 0, true},      {"ZD411", 0, true},  // 2 in desktop models, 203 or 300 dpi
};

// The family of a model name, or null.
const Family* family_of(const std::string& model) {
  const std::string name = upper(model);
  for (const Family& family : kFamilies) {
    const size_t at = name.find(family.model);
    if (at != std::string::npos && (at == 0 || name[at - 1] == ' ')) return &family;
  }
  return nullptr;
}

// TSC names its TSPL models with the resolution as the first digit of the
// model number: TE200/TE300, TTP-244/TTP-344/TTP-644, TX200/TX300/TX600,
// MH241/MH341/MH641 (2: 203 dpi, 3: 300 dpi, 6: 600 dpi). Only its series
// are read so (other makers' TSPL printers name models otherwise); 0 for
// any other name.
int tsc_resolution(const std::string& model) {
  std::string name = upper(model);
  if (name.compare(0, 4, "TSC ") == 0) name.erase(0, 4);
  static const char* const kSeries[] = {"TE", "TTP-", "TDP-", "TX", "MH", "ML", "MX", "DA", "TA", "TC", "ME", "MB"};
  for (const char* series : kSeries) {
    const size_t length = std::strlen(series);
    if (name.compare(0, length, series) != 0 || name.size() <= length ||
        !std::isdigit(static_cast<unsigned char>(name[length])))
      continue;
    static const int kByDigit[10] = {0, 0, 203, 300, 0, 0, 600, 0, 0, 0};
    return kByDigit[name[length] - '0'];
  }
  return 0;
}

// Logs on the system's log, when there is one.
template <class... Args>
void log_choice(pappl_loglevel_t level, const char* format, Args... args) {
  if (pappl_system_t* system = g_logSystem.load()) papplLog(system, level, format, args...);
}

}  // namespace

// The driver of a language for a model name and an answered resolution.
DriverChoice driver_for_model(StatusLanguage language, const std::string& model, int resolution) {
  const Family* family = family_of(model);
  if (resolution == 0) resolution = stated_resolution(model);
  if (resolution == 0 && family != nullptr) resolution = family->resolution;
  if (resolution == 0 && language == StatusLanguage::Tspl) resolution = tsc_resolution(model);
  const bool narrow = (family != nullptr && family->narrowHead) || states_narrow_head(model);
  DriverChoice choice;
  choice.driver = find_driver(language, resolution, narrow);
  if (choice.driver == nullptr) choice.driver = find_driver(language, resolution, false);
  choice.resolutionKnown = choice.driver != nullptr;
  if (choice.driver == nullptr) choice.driver = find_driver(language, kCommonResolution, narrow);
  return choice;
}

// MDL/MODEL and CMD/COMMAND SET of the device ID.
DriverChoice driver_for_device_id(const std::string& deviceId) {
  cups_option_t* pairs = nullptr;
  const int count = papplDeviceParseID(deviceId.c_str(), &pairs);
  const std::string model = id_value(count, pairs, "MODEL", "MDL");
  const std::string commandSet = id_value(count, pairs, "COMMAND SET", "CMD");
  cupsFreeOptions(count, pairs);
  StatusLanguage language;
  if (!language_of_command_set(commandSet, language)) return {};
  return driver_for_model(language, model, 0);
}

// The device ID's driver, else the answer of a socket printer, else the ZPL
// 203 dpi driver for a socket printer that does not answer.
const char* choose_driver(const char* deviceInfo, const char* deviceUri, const char* deviceId, void*) {
  const char* name = deviceInfo != nullptr ? deviceInfo : (deviceUri != nullptr ? deviceUri : "");
  if (deviceId != nullptr && *deviceId != '\0') {
    const DriverChoice choice = driver_for_device_id(deviceId);
    if (choice.driver != nullptr) {
      log_choice(PAPPL_LOGLEVEL_INFO, "%s: device ID \"%s\": driver %s%s.", name, deviceId, choice.driver->driverName,
                 choice.resolutionKnown ? "" : " (resolution not told, the common 203 dpi taken)");
      return choice.driver->driverName;
    }
  }
  if (deviceUri == nullptr || std::strncmp(deviceUri, "socket://", 9) != 0) {
    log_choice(PAPPL_LOGLEVEL_INFO, "%s: no ZPL or TSPL command set in device ID \"%s\".", name,
               deviceId != nullptr ? deviceId : "");
    return nullptr;
  }
  PrinterIdentity identity;
  if (!identify_network_printer(deviceUri, kIdentifyTimeoutMs, identity)) {
    const LabelLanguage* fallback = find_driver(StatusLanguage::Zpl, kCommonResolution, false);
    log_choice(PAPPL_LOGLEVEL_WARN, "%s: the printer answered neither ~HI nor ~!T: driver %s.", name,
               fallback->driverName);
    return fallback->driverName;
  }
  const DriverChoice choice = driver_for_model(identity.language, identity.model, identity.resolution);
  log_choice(PAPPL_LOGLEVEL_INFO, "%s: the printer answered model \"%s\"%s: driver %s%s.", name,
             identity.model.c_str(), identity.resolution > 0 ? " with its dots per mm" : "",
             choice.driver->driverName, choice.resolutionKnown ? "" : " (resolution not told, the common 203 dpi taken)");
  return choice.driver->driverName;
}

void set_driver_choice_log(pappl_system_t* system) { g_logSystem.store(system); }

}  // namespace app
