// The printers' status answers: ZPL ~HS (three framed lines) and TSPL
// <ESC>!? (one status byte), read strictly.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The two status dialects the application's printers speak.
enum class StatusLanguage { Zpl, Tspl };

// What a printer said about itself in one valid status answer.
struct PrinterCondition {
  bool paperOut = false;
  bool paused = false;            // paused at the printer (its pause key or a pause command)
  bool headOpen = false;
  bool coverOpen = false;         // TSPL 0x40 on models with a cover sensor
  bool ribbonOut = false;
  bool jam = false;
  bool underTemperature = false;
  bool overTemperature = false;
  bool otherError = false;        // TSPL 0x80
  bool printing = false;          // TSPL 0x20: busy printing, not a fault
};

// The bytes that ask a printer of language for its status.
std::string status_query(StatusLanguage language);

// Where reading an answer stands after the bytes received so far.
enum class AnswerProgress { NeedMore, Complete, Invalid };

// Whether bytes hold a whole answer, need more, or cannot become an answer.
AnswerProgress answer_progress(StatusLanguage language, std::string_view bytes);

// Reads a whole answer; false for anything that is not a well-formed one.
bool parse_status_answer(StatusLanguage language, std::string_view bytes, PrinterCondition& condition);

}  // namespace app
