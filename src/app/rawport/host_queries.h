// What a warehouse system sends on a raw port besides labels: the host
// queries a printer answers on the same connection (ZPL ~HS, ~HQES, ~HI;
// TSPL <ESC>!?). They are taken out of the print data and answered from
// the status the application keeps; everything else is print data.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/status/status_answer.h"

namespace app {

// The host queries the raw ports answer.
enum class HostQuery { None, HostStatus, ErrorStatus, Identification, TsplStatus };

// Splits one connection's bytes into print data and host queries, as a
// printer's command reader does. ZPL: the queries anywhere (a printer acts on
// its ~ commands wherever they come). TSPL: <ESC>!? outside BITMAP data,
// whose binary bytes are passed by their counts. It also follows whether the
// data end in the middle of a label (ZPL: a ^XA without its ^XZ; TSPL: the
// last command not PRINT, or BITMAP data cut short).
class HostQuerySplitter {
 public:
  explicit HostQuerySplitter(StatusLanguage language) : language_(language) {}

  // Takes bytes: appends print data to data and each query to queries.
  void take(const char* bytes, size_t length, std::string& data, std::vector<HostQuery>& queries);

  // At the end of the connection: what is held back as the possible start of
  // a query is print data after all.
  void finish(std::string& data);

  // Whether the print data so far end between labels.
  bool between_labels() const;

 private:
  HostQuery take_byte(char byte, std::string& data);
  HostQuery take_zpl_byte(char byte, std::string& data);
  HostQuery take_tspl_byte(char byte, std::string& data);
  void pass(char byte, std::string& data);
  void note_zpl_byte(char byte);
  void note_tspl_byte(char byte);

  StatusLanguage language_;
  std::string pending_;                  // the start of what may be a query
  std::string line_;                     // TSPL: the current command line, its first bytes
  unsigned long long payloadLeft_ = 0;   // TSPL: BITMAP data bytes still to pass
  bool lastCommandPrint_ = true;         // TSPL: the last whole command line was PRINT (or none yet)
  char zplLast_[3] = {0, 0, 0};          // ZPL: the last two bytes of data (upper case)
  bool zplLabelOpen_ = false;            // ZPL: a ^XA without its ^XZ yet
};

// What the printer's queries are answered from.
struct HostAnswerFacts {
  PrinterCondition condition;  // the kept status
  bool offline = false;        // no answer from the printer: a printer that is off says nothing
  int resolution = 203;        // dots per inch
  int labelLengthDots = 1218;  // the printer's default label length
  const char* model = "";      // ~HI's model field (no commas)
};

// The bytes a printer answers to the query with (empty: no answer).
std::string host_query_answer(HostQuery query, const HostAnswerFacts& facts);

}  // namespace app
