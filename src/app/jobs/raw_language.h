// Which printer language a raw document is written in, from its commands.
//
// Label software does not always begin with the command a reader expects:
// ZPL prologues that reset the prefixes (CT~~CD,~CC^~CT~), settings before
// the first format (~SD20), a UTF-8 byte-order mark, TSPL with DIRECTION
// before SIZE. A document is read the way the printer reads it: ZPL by its
// commands with the caret and tilde characters it sets (~CC, ~CT, ~CD),
// TSPL line by line; every command met before the decision must be one the
// language has (a table of each language's commands), so text or binary
// data that merely holds a ^XA somewhere is neither.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <string>

namespace app {

// How many of a document's first bytes are read to tell its language
// (PAPPL 1.3.1 hands its MIME callback at most as many).
constexpr size_t kRawDetectWindow = 8192;

enum class RawLanguage { None, Zpl, Tspl };

// The language found, or None with the reason, in words (for the job's message).
struct RawDetection {
  RawLanguage language = RawLanguage::None;
  std::string reason;
};

// Reads the first bytes of a document (at most kRawDetectWindow are looked at).
RawDetection detect_raw_language(const unsigned char* bytes, size_t length);

// The MIME type documents of a language pass through as (null for None).
const char* raw_format(RawLanguage language);

// PAPPL filter for a document of unknown type (application/octet-stream) on a
// printer: printed as it is when it is in the printer's language, else the
// job is aborted with document-format-error and the reason as its message.
bool print_undetected_document(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace app
