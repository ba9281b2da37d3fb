// A printer's status as the application shows it: IPP printer-state-reasons
// bits for PAPPL and a plain sentence for people.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "app/status/status_answer.h"

namespace app {

// What is known of a printer, from its latest status answers.
struct PrinterStatus {
  bool known = false;        // a query has been made since the server started
  bool offline = false;      // no valid answer to the latest queries
  PrinterCondition condition;  // the latest valid answer (when known and not offline)
};

// The printer-state-reasons bits that the status queries own; others
// (set by PAPPL or the operator) are left as they are.
constexpr pappl_preason_t kStatusReasons = PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_MEDIA_JAM |
                                           PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MARKER_SUPPLY_EMPTY |
                                           PAPPL_PREASON_OTHER | PAPPL_PREASON_OFFLINE;

// The printer-state-reasons bits for status. PAPPL 1.3.1 writes each bit as
// its bare keyword ("media-empty", "cover-open", "offline"...), which IPP
// reads as an error; it has no bit for a pause at the device nor for a
// temperature warning, so both are "other", told apart by the sentence.
pappl_preason_t status_reasons(const PrinterStatus& status);

// The keywords PAPPL 1.3.1 writes for reasons, comma-separated ("none" for none).
std::string reason_keywords(pappl_preason_t reasons);

// A plain sentence for people: "Out of labels", "Print head open", "Ready".
std::string status_sentence(const PrinterStatus& status);

// Whether the printer cannot print now, so that a job must wait.
bool stops_printing(const PrinterCondition& condition);

}  // namespace app
