// Asking a network label printer what it is: ZPL ~HI (model, firmware, dots
// per millimetre) and TSPL ~!T (model name).
#pragma once

#include <string>

#include "app/status/status_answer.h"

namespace app {

// What a printer told about itself. resolution is 0 when the answer does
// not tell it (TSPL's ~!T names the model only).
struct PrinterIdentity {
  StatusLanguage language = StatusLanguage::Zpl;
  std::string model;
  int resolution = 0;
};

// How long a printer has to connect and to answer each query.
constexpr int kIdentifyTimeoutMs = 2000;

// Reads a ZPL ~HI answer: STX, "model,firmware,dots per mm,memory[,options]",
// ETX. False for anything else (a strict reader: no guesses).
bool parse_host_identification(const std::string& answer, PrinterIdentity& identity);

// Reads a TSPL ~!T answer: the model name, printable text up to CR or LF.
bool parse_model_name(const std::string& answer, PrinterIdentity& identity);

// Asks a "socket://host[:port]" printer with ~HI, then (no valid answer)
// with ~!T; each on a connection of its own, each within timeoutMs. False
// when neither query was answered.
bool identify_network_printer(const std::string& deviceUri, int timeoutMs, PrinterIdentity& identity);

}  // namespace app
