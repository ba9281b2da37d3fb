// What becomes of a document received on a printer's raw port: the one
// place that decides it from the document's language and the printer's.
//
// Today a document in the printer's own language is passed through byte for
// byte; one in the other language ends its job with the reason. A
// conversion (ZPL drawn for a TSPL printer, or for another resolution) is
// plugged in here: a row of kConversions names its document format, and the
// job is submitted in that format for a MIME filter to convert.
#pragma once

#include <cstddef>
#include <string>

#include <pappl/pappl.h>

#include "app/drivers/label_language.h"

namespace app {

// How the document was received.
struct ReceivedDocument {
  const unsigned char* head = nullptr;  // its first bytes (up to a few KiB)
  size_t headLength = 0;
  unsigned long long length = 0;  // print data bytes received (host queries left out)
  bool overLimit = false;         // the stream went beyond the raw port's limit
  bool endsBetweenLabels = true;  // (in the printer's language) no label cut short
  unsigned long long limit = 0;   // the limit, bytes
};

// The outcome: print the document in a format, or end the job with a reason.
struct RawRoute {
  const char* format = nullptr;  // the job's document format; null when refused
  pappl_jreason_t reason = PAPPL_JREASON_NONE;
  std::string message;           // why it is refused (the job's state message)
};

// The route of a document received for a printer of the language.
RawRoute route_raw_document(const LabelLanguage& printer, const ReceivedDocument& document);

}  // namespace app

namespace app {

// A document refused on the raw port is still a job, so that it shows in
// the job list with its reason like any job: a job of the printer's raw
// format whose file (rawport-....refused in the spool directory) holds the
// reason's keyword and the message (write_refused_document). When its turn
// comes, print_raw_file ends it with them (end_refused_job). (Not a MIME
// filter of a format of its own: PAPPL 1.3.1 would offer that format to
// every client in document-format-supported and the device ID.)

// The file name of the refusal of a document spooled at path.
std::string refused_document_path(const std::string& path);

// Writes the refusal to path; false when it cannot.
bool write_refused_document(const std::string& path, const RawRoute& route);

// Whether a job's file is a refusal (a null path is not).
bool is_refused_document(const char* path);

// Sets the job's reason and message from its refusal; false (the job ends aborted).
bool end_refused_job(pappl_job_t* job);

}  // namespace app
