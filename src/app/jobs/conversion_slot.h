// How many documents are converted at once, server-wide.
//
// A PNG, JPEG or PDF job being converted holds its label page in memory (a
// 4 x 6 in label at 203 dpi is 1 MB of gray, a PDF job a renderer process
// too) and keeps a core busy. With a hundred printers busy at once,
// converting every job together only shares the same cores among more
// pages (100 printers, 200 PNG jobs: up to 82 MB peak on a loaded machine)
// and slows PAPPL's main loop, which answers every client. A converting job
// holds one of a few slots, four per core (at least 8: enough that the
// cores, not the slots, set the pace, so jobs rarely wait with a thread of
// their own), from its label page to the label sent; a job that finds them
// all taken waits, noticing its cancel and the server stopping.
#pragma once

#include <pappl/pappl.h>

namespace app {

// Sets the number of slots from the server's "conversions" option (1 to
// 1000); false when the text is not such a number.
bool set_conversion_slots(const char* text);

class ConversionSlot {
 public:
  // Waits for a free slot; held() is false when the wait ended by a cancel
  // or the server stopping.
  explicit ConversionSlot(pappl_job_t* job);
  ~ConversionSlot();
  ConversionSlot(const ConversionSlot&) = delete;
  ConversionSlot& operator=(const ConversionSlot&) = delete;

  bool held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace app
