// A printer's status as IPP reasons and as a sentence.
#include "app/status/printer_status.h"

namespace app {
namespace {

// One condition flag with its reason bit and words, most pressing first.
struct ConditionWords {
  // A pointer to member, so the loops below can test a different flag of the same condition for
  // each row.
  bool PrinterCondition::*flag;
  pappl_preason_t reason;
  const char* sentence;
};

// Row order is the order of the phrases in status_sentence. Rows may share a reason bit: headOpen
// and coverOpen together give two phrases but one cover-open reason.
const ConditionWords kConditionWords[] = {
    {&PrinterCondition::paperOut, PAPPL_PREASON_MEDIA_EMPTY, "Out of labels"},
    {&PrinterCondition::headOpen, PAPPL_PREASON_COVER_OPEN, "Print head open"},
    {&PrinterCondition::coverOpen, PAPPL_PREASON_COVER_OPEN, "Cover open"},
    {&PrinterCondition::ribbonOut, PAPPL_PREASON_MARKER_SUPPLY_EMPTY, "Out of ribbon"},
    {&PrinterCondition::jam, PAPPL_PREASON_MEDIA_JAM, "Label jam"},
    {&PrinterCondition::paused, PAPPL_PREASON_OTHER, "Paused at the printer"},
    {&PrinterCondition::otherError, PAPPL_PREASON_OTHER, "The printer reports an error"},
    {&PrinterCondition::overTemperature, PAPPL_PREASON_OTHER, "Print head too hot"},
    {&PrinterCondition::underTemperature, PAPPL_PREASON_OTHER, "Print head too cold"},
};

// The keywords of the reason bits the status sets, as PAPPL 1.3.1 writes them.
const struct {
  // A reason used in kConditionWords needs a row here too, or reason_keywords leaves it out.
  pappl_preason_t reason;
  const char* keyword;
} kReasonKeywords[] = {
    {PAPPL_PREASON_OTHER, "other"},
    {PAPPL_PREASON_COVER_OPEN, "cover-open"},
    {PAPPL_PREASON_MARKER_SUPPLY_EMPTY, "marker-supply-empty"},
    {PAPPL_PREASON_MEDIA_EMPTY, "media-empty"},
    {PAPPL_PREASON_MEDIA_JAM, "media-jam"},
    {PAPPL_PREASON_OFFLINE, "offline"},
};

}  // namespace

// Keywords follow the order of kReasonKeywords, not urgency: paperOut with headOpen gives
// "cover-open, media-empty".
std::string reason_keywords(pappl_preason_t reasons) {
  std::string keywords;
  for (const auto& each : kReasonKeywords) {
    if (!(reasons & each.reason)) continue;
    if (!keywords.empty()) keywords += ", ";
    keywords += each.keyword;
  }
  // Also "none" when the only bits set have no row in the table.
  return keywords.empty() ? "none" : keywords;
}

pappl_preason_t status_reasons(const PrinterStatus& status) {
  if (!status.known) return PAPPL_PREASON_NONE;
  // Offline hides the condition flags, which are not looked at here.
  if (status.offline) return PAPPL_PREASON_OFFLINE;
  pappl_preason_t reasons = PAPPL_PREASON_NONE;
  for (const ConditionWords& words : kConditionWords) {
    if (status.condition.*words.flag) reasons |= words.reason;
  }
  return reasons;
}

// Tests known, then offline, then the flags, as status_reasons does, so sentence and reasons
// agree. With paperOut and paused set: "Out of labels; Paused at the printer".
std::string status_sentence(const PrinterStatus& status) {
  if (!status.known) return "Not asked yet";
  if (status.offline) return "Printer not answering";
  std::string sentence;
  for (const ConditionWords& words : kConditionWords) {
    if (!(status.condition.*words.flag)) continue;
    if (!sentence.empty()) sentence += "; ";
    sentence += words.sentence;
  }
  return sentence.empty() ? "Ready" : sentence;
}

// Both temperature flags are left out: a head too hot is reported but gives false here. This list
// is separate from kConditionWords, so a new flag that stops printing must be added to both.
bool stops_printing(const PrinterCondition& condition) {
  return condition.paperOut || condition.headOpen || condition.coverOpen || condition.ribbonOut || condition.jam ||
         condition.paused || condition.otherError;
}

}  // namespace app
