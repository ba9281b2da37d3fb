// Which driver a printer gets when it adds itself: from its IEEE 1284
// device ID (USB) or, for a network printer, from what it answers.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "app/drivers/label_language.h"

namespace app {

// How a driver was chosen, for the log line.
struct DriverChoice {
  const LabelLanguage* driver = nullptr;  // null: not a printer of ours
  bool resolutionKnown = false;           // false: the common 203 dpi was taken
};

// The driver for a device ID: the language from its command set (CMD or
// COMMAND SET: ZPL..., TSPL...), the resolution and head width from its
// model name where it tells them.
DriverChoice driver_for_device_id(const std::string& deviceId);

// The driver for a language, model name and resolution (0: from the model
// name, else the common one).
DriverChoice driver_for_model(StatusLanguage language, const std::string& model, int resolution);

// PAPPL's auto-add callback: the device ID's driver; a socket printer
// without one is asked (~HI, ~!T); one that does not answer gets the ZPL
// 203 dpi driver. Each choice is logged on the system set by
// set_driver_choice_log. Null for a device that is no label printer of ours.
const char* choose_driver(const char* deviceInfo, const char* deviceUri, const char* deviceId, void* data);

// The system whose log choose_driver writes to (PAPPL passes the callback
// no system).
void set_driver_choice_log(pappl_system_t* system);

}  // namespace app
