// One status query to a printer and its answer, read with a deadline.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "app/status/status_answer.h"

namespace app {

// How long a printer has to answer a status query.
constexpr int kAnswerTimeoutMs = 2000;

// Asks through PAPPL's device (the job's own connection, or USB). The answer
// is read until it is whole or cannot become one, or the deadline passes;
// PAPPL 1.3.1's socket and USB reads each wait up to 10 s for a first byte,
// so the deadline is checked between reads. True for a valid answer.
bool query_device(pappl_device_t* device, StatusLanguage language, int timeoutMs, PrinterCondition& condition);

// Asks a network printer ("socket://host[:port]") over a connection of its
// own, so that a printer that says nothing is given up after timeoutMs.
// True for a valid answer.
bool query_socket(const std::string& deviceUri, StatusLanguage language, int timeoutMs,
                  PrinterCondition& condition);

}  // namespace app
