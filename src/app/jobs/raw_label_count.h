// How many labels a document in the printer's own language prints, from a
// small scan of its commands (for job-impressions and the web page's count).
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/status/status_answer.h"

namespace app {

// Counts the labels of a raw document fed in pieces of any size. ZPL: each
// ^XA ... ^XZ format that places something (a field or a graphic; not one
// that only sets the printer up or stores a format), times its ^PQ quantity.
// TSPL: each PRINT m[,n] command, m sets of n copies.
class RawLabelCounter {
 public:
  explicit RawLabelCounter(StatusLanguage language) : language_(language) {}
  void feed(const uint8_t* data, size_t size);
  // The labels counted so far (a format or line cut off at the end is not).
  int64_t labels() const { return labels_; }

 private:
  void zpl_byte(uint8_t byte);
  void zpl_command();
  void tspl_byte(uint8_t byte);
  void tspl_line();

  StatusLanguage language_;
  int64_t labels_ = 0;
  // ZPL: the command prefixes (^CC and ~CC change them), the command being
  // read (its prefix, two letters and ^PQ's parameters, up to a few bytes),
  // and the format being read.
  uint8_t caret_ = '^', tilde_ = '~';
  bool inCommand_ = false;
  char command_[16] = {};
  size_t commandLength_ = 0;
  bool inFormat_ = false, formatPlaces_ = false, formatStores_ = false;
  int64_t quantity_ = 1;
  // TSPL: the start of the current line, and binary BITMAP data still to skip.
  char line_[96] = {};
  size_t lineLength_ = 0;
  uint64_t skip_ = 0;
};

}  // namespace app
