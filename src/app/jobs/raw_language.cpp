// Which printer language a raw document is written in (see raw_language.h).
#include "app/jobs/raw_language.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/drivers/label_language.h"
#include "app/jobs/raw_print.h"

namespace app {

namespace {

// What reading a command means for the scan.
enum class Effect {
  kNone,          // a command; reading goes on
  kFormatStart,   // ^XA: a label format begins, the document is the language's
  kData,          // data follows that is not commands (downloads, bitmaps): decided
  kSetCaret,      // ~CC x / ^CC x: x is the format prefix from now on
  kSetTilde,      // ~CT x / ^CT x: x is the control prefix from now on
  kSetDelimiter,  // ~CD x / ^CD x: x separates parameters (its character is skipped)
};

enum class Prefix { kCaret, kTilde };

// ZPL II's commands (the public programming reference), by prefix and
// effect; names are two characters but ^A (a font, named by the character
// after it).
struct ZplCommands {
  Prefix prefix;
  Effect effect;
  const char* names;  // separated by spaces
};
const ZplCommands kZplCommands[] = {
    {Prefix::kCaret, Effect::kFormatStart, "XA"},
    {Prefix::kCaret, Effect::kSetCaret, "CC"},
    {Prefix::kCaret, Effect::kSetTilde, "CT"},
    {Prefix::kCaret, Effect::kSetDelimiter, "CD"},
    {Prefix::kCaret, Effect::kNone,
     "A A@ B0 B1 B2 B3 B4 B5 B7 B8 B9 BA BB BC BD BE BF BI BJ BK BL BM BO BP BQ BR BS BT BU BX BY BZ "
     "CF CI CM CN CO CP CV CW DF FB FC FD FH FL FM FN FO FP FR FS FT FV FW FX GB GC GD GE GF GS "
     "HF HG HH HT HV HW HY HZ ID IL IM IS JB JH JI JJ JM JS JT JU JW JZ KC KD KL KN KP KV "
     "LF LH LL LR LS LT MA MC MD MF MI ML MM MN MP MT MU MW NC ND NI NN NP NS NT NW "
     "PA PF PH PM PN PO PP PQ PR PS PW RB RF RI RL RM RN RQ RR RS RT RU RW RZ "
     "SC SE SF SI SL SN SO SP SQ SR SS ST SX SZ TB TO WA WD WE WF WI WL WP WR WS WT WV WX XB XF XG XS XZ ZZ"},
    {Prefix::kTilde, Effect::kSetCaret, "CC"},
    {Prefix::kTilde, Effect::kSetTilde, "CT"},
    {Prefix::kTilde, Effect::kSetDelimiter, "CD"},
    {Prefix::kTilde, Effect::kData, "DB DE DG DS DT DU DY"},
    {Prefix::kTilde, Effect::kNone,
     "DN EG HB HD HI HM HQ HS HU JA JB JC JD JE JF JG JI JL JN JO JP JQ JR JS JX KB NC NR NT "
     "PH PL PP PR PS RO SD TA WC WQ WR"},
};

// TSPL's commands (the public programming reference), one per line, the
// word before its parameters. BITMAP and DOWNLOAD carry data.
struct TsplCommands {
  Effect effect;
  const char* names;
};
const TsplCommands kTsplCommands[] = {
    {Effect::kData, "BITMAP DOWNLOAD"},
    {Effect::kNone,
     "SIZE GAP GAPDETECT BLINE BLINEDETECT AUTODETECT OFFSET SPEED DENSITY DIRECTION REFERENCE SHIFT COUNTRY "
     "CODEPAGE CLS FEED BACKFEED BACKUP FORMFEED HOME PRINT SOUND CUT LIMITFEED SELFTEST EOJ EOP DELAY DISPLAY "
     "INITIALPRINTER SET BAR BARCODE TLC39 BOX CIRCLE ELLIPSE ERASE QRCODE DMATRIX PDF417 AZTEC MAXICODE RSS "
     "TEXT BLOCK REVERSE DIAGONAL PUTBMP PUTPCX MOVE KILL FILES RUN REM"},
};

// Text before ZPL's first command that a printer skips (the "CT" of the
// prologue CT~~CD,~CC^~CT~ is such text); more is no ZPL document.
constexpr size_t kMaxZplLeadingText = 8;

// What one language's reading found: its first command's byte, or the reason it is not the language.
struct Reading {
  bool matched = false;
  size_t firstCommand = 0;
  std::string reason;
};

Reading matched_at(size_t first) { return {true, first, ""}; }
Reading not_matched(std::string reason) { return {false, 0, std::move(reason)}; }

// Whether a name is in a space-separated list.
bool listed(const char* names, const std::string& name) {
  const std::string list = std::string(" ") + names + " ";
  return list.find(" " + name + " ") != std::string::npos;
}

// Printable text of outside bytes, for a message: other bytes as \xNN.
std::string shown(const unsigned char* bytes, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] >= 0x20 && bytes[i] < 0x7f && bytes[i] != '"' && bytes[i] != '\\') {
      text += char(bytes[i]);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", bytes[i]);
      text += escaped;
    }
  }
  return text;
}

// The effect of a ZPL command name after a prefix, or false when ZPL has none of that name.
bool find_zpl_command(Prefix prefix, const std::string& name, Effect& effect) {
  for (const ZplCommands& group : kZplCommands) {
    if (group.prefix == prefix && listed(group.names, name)) {
      effect = group.effect;
      return true;
    }
  }
  return false;
}

// Whether a byte is text a printer reads between commands.
bool is_text(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7f) || byte == '\t' || byte == '\r' || byte == '\n';
}

// Reads ZPL as a printer does: a caret or tilde (as ~CC/~CT last set them)
// and a command name; other text before the first command is skipped, up
// to kMaxZplLeadingText bytes. Decided by ^XA or a download; by the window's
// end when every command so far was ZPL's.
Reading read_zpl(const unsigned char* bytes, size_t length, size_t start) {
  unsigned char caret = '^', tilde = '~';
  size_t leadingText = 0;
  bool anyCommand = false;
  size_t first = 0;
  size_t i = start;
  while (i < length) {
    const unsigned char byte = bytes[i];
    if (byte != caret && byte != tilde) {
      if (!is_text(byte))
        return not_matched("byte " + shown(&byte, 1) + " at " + std::to_string(i) + " is no ZPL text");
      if (!anyCommand && !std::isspace(byte) && ++leadingText > kMaxZplLeadingText)
        return not_matched("it begins with text, no ZPL command (\"" + shown(bytes + start, i + 1 - start) + "\")");
      ++i;
      continue;
    }
    // A prefix right after a prefix begins the command itself (the printer
    // reads CT~~CD, as ~CD,).
    if (i + 1 < length && (bytes[i + 1] == caret || bytes[i + 1] == tilde)) {
      ++i;
      continue;
    }
    const Prefix prefix = byte == caret ? Prefix::kCaret : Prefix::kTilde;
    if (i + 2 >= length) break;  // a command cut by the window's end
    Effect effect = Effect::kNone;
    size_t nameLength = 2;
    std::string name{char(std::toupper(bytes[i + 1])), char(std::toupper(bytes[i + 2]))};
    if (!find_zpl_command(prefix, name, effect)) {
      nameLength = 1;
      if (!find_zpl_command(prefix, name.substr(0, 1), effect))
        return not_matched("\"" + shown(bytes + i, 3) + "\" at byte " + std::to_string(i) + " is no ZPL command");
    }
    if (!anyCommand) first = i;
    anyCommand = true;
    if (effect == Effect::kFormatStart || effect == Effect::kData) return matched_at(first);
    i += 1 + nameLength;
    if (effect == Effect::kSetCaret || effect == Effect::kSetTilde || effect == Effect::kSetDelimiter) {
      if (i >= length) break;
      if (effect == Effect::kSetCaret) caret = bytes[i];
      if (effect == Effect::kSetTilde) tilde = bytes[i];
      ++i;
    }
  }
  if (anyCommand) return matched_at(first);
  return not_matched("no ZPL command");
}

// The effect of a TSPL command word, or false when TSPL has none of that name.
bool find_tspl_command(const std::string& word, Effect& effect) {
  for (const TsplCommands& group : kTsplCommands) {
    if (listed(group.names, word)) {
      effect = group.effect;
      return true;
    }
  }
  return false;
}

// Whether a word cut by the window's end may begin a TSPL command.
bool begins_tspl_command(const std::string& part) {
  for (const TsplCommands& group : kTsplCommands) {
    const std::string list = std::string(" ") + group.names;
    if (list.find(" " + part) != std::string::npos) return true;
  }
  return false;
}

// Reads TSPL line by line: each line that is not blank begins with a TSPL
// command word (case aside). Decided by BITMAP or DOWNLOAD, or by the
// window's end when every line so far was a command.
Reading read_tspl(const unsigned char* bytes, size_t length, size_t start) {
  bool anyCommand = false;
  size_t first = 0;
  int lineNumber = 0;
  for (size_t line = start; line < length;) {
    const unsigned char* end = static_cast<const unsigned char*>(std::memchr(bytes + line, '\n', length - line));
    const size_t lineEnd = end != nullptr ? size_t(end - bytes) : length;
    ++lineNumber;
    size_t at = line;
    while (at < lineEnd && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r')) ++at;
    size_t wordEnd = at;
    while (wordEnd < lineEnd && std::isalnum(bytes[wordEnd])) ++wordEnd;
    std::string word;
    for (size_t k = at; k < wordEnd; ++k) word += char(std::toupper(bytes[k]));
    const bool cut = end == nullptr && wordEnd == length;  // the window may end inside the word
    const bool wordEnds =
        wordEnd == lineEnd || bytes[wordEnd] == ' ' || bytes[wordEnd] == '\t' || bytes[wordEnd] == '\r';
    Effect effect = Effect::kNone;
    if (at < lineEnd) {  // (a blank line is skipped)
      if (word.empty() || !wordEnds || !find_tspl_command(word, effect)) {
        if (cut && begins_tspl_command(word)) break;
        size_t shownEnd = std::min(lineEnd, at + 24);
        while (shownEnd > at && bytes[shownEnd - 1] == '\r') --shownEnd;
        return not_matched("line " + std::to_string(lineNumber) + " (\"" + shown(bytes + at, shownEnd - at) +
                           "\") begins with no TSPL command");
      }
      if (!anyCommand) first = at;
      anyCommand = true;
      if (effect == Effect::kData) return matched_at(first);
    }
    line = lineEnd + 1;
  }
  if (anyCommand) return matched_at(first);
  return not_matched("no TSPL command");
}

// Reads the job's document's first bytes; empty when it cannot be read.
std::string read_document_start(const char* path) {
  std::string bytes(kRawDetectWindow, '\0');
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  size_t got = 0;
  ssize_t n = 0;
  while (got < bytes.size() && (n = read(fd, &bytes[got], bytes.size() - got)) > 0) got += size_t(n);
  close(fd);
  bytes.resize(got);
  return bytes;
}

struct OptionsDeleter {
  void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};

// The language of a driver.
RawLanguage language_of(const LabelLanguage& language) {
  return language.statusLanguage == StatusLanguage::Zpl ? RawLanguage::Zpl : RawLanguage::Tspl;
}

const char* name_of(RawLanguage language) { return language == RawLanguage::Zpl ? "ZPL" : "TSPL"; }

}  // namespace

RawDetection detect_raw_language(const unsigned char* bytes, size_t length) {
  length = std::min(length, kRawDetectWindow);
  size_t start = 0;
  if (length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) start = 3;  // UTF-8 byte-order mark
  const Reading zpl = read_zpl(bytes, length, start);
  const Reading tspl = read_tspl(bytes, length, start);
  // (Both: the language whose first command comes first, as a TSPL TEXT
  // may quote a tilde.)
  if (zpl.matched && (!tspl.matched || zpl.firstCommand <= tspl.firstCommand)) return {RawLanguage::Zpl, ""};
  if (tspl.matched) return {RawLanguage::Tspl, ""};
  if (length == 0) return {RawLanguage::None, "the document is empty"};
  return {RawLanguage::None, "neither ZPL nor TSPL: " + zpl.reason + "; " + tspl.reason};
}

const char* raw_format(RawLanguage language) {
  if (language == RawLanguage::None) return nullptr;
  for (const LabelLanguage& driver : label_languages())
    if (language_of(driver) == language) return driver.rawFormat;
  return nullptr;
}

bool print_undetected_document(pappl_job_t* job, pappl_device_t* device, void*) {
  const LabelLanguage* language = find_language(papplPrinterGetDriverName(papplJobGetPrinter(job)));
  const char* path = papplJobGetFilename(job);
  if (path == nullptr) return papplJobIsCanceled(job);  // canceled before it started
  if (language == nullptr) return false;
  const std::string start = read_document_start(path);
  const RawDetection found = detect_raw_language(reinterpret_cast<const unsigned char*>(start.data()), start.size());
  if (found.language == language_of(*language)) {
    std::unique_ptr<pappl_pr_options_t, OptionsDeleter> options(papplJobCreatePrintOptions(job, 1, false));
    return options && print_raw_file(job, options.get(), device);
  }
  const std::string message =
      found.language == RawLanguage::None
          ? "Not a label document, " + found.reason + "."
          : std::string("A ") + name_of(found.language) + " document: this printer speaks " +
                name_of(language_of(*language)) + ".";
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
  papplJobSetMessage(job, "%s", message.c_str());
  return false;
}

}  // namespace app
