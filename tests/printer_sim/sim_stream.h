// Splits what a host sends into print data and status queries, as the
// printer's command reader does.
#pragma once

#include <cstddef>
#include <string>

#include "sim_states.h"

namespace printer_sim {

// Reads one connection's bytes. ZPL: "~HS" (status) and "~HI" (identity)
// anywhere are queries. TSPL: ESC ! ? (status) and "~!T" (model name)
// outside BITMAP data are queries; BITMAP data are binary and are passed by
// their counts, so bitmap bytes that look like a query are print data.
class StreamSplitter {
 public:
  explicit StreamSplitter(Language language) : language_(language) {}

  // Takes bytes; appends print data to data and returns how many queries they
  // held; kinds, when given, gets one letter per query: S status, I identity.
  unsigned take(const char* bytes, size_t length, std::string& data, std::string* kinds = nullptr);

  // What is held back at the end of the connection (the start of an unfinished query).
  std::string leftover() const { return pending_; }

 private:
  // Each returns the query a byte completed: 0 for none, 'S' or 'I'.
  char take_zpl_byte(char byte, std::string& data);
  char take_tspl_byte(char byte, std::string& data);
  void note_tspl_line_byte(char byte);

  Language language_;
  std::string pending_;       // the start of what may be a query
  std::string line_;          // TSPL: the current command line, up to its first bytes
  unsigned long long payloadLeft_ = 0;  // TSPL: BITMAP data bytes still to pass
};

}  // namespace printer_sim
