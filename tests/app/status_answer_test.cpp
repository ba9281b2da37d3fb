// The status answers of both printer languages, written out as the printers
// send them, and what the application makes of each: the flags, the IPP
// reasons, the sentence, and whether jobs must wait.
#include <gtest/gtest.h>

#include <string>

#include "app/status/printer_status.h"
#include "app/status/status_answer.h"

using namespace app;

namespace {

// ~HS as a printer sends it, with line 1 and line 2 given.
std::string host_status(const std::string& line1, const std::string& line2) {
  // Builds three frames, each STX, text, ETX, CR LF; the third is fixed, as no case here varies
  // it. The literal before 1234 is split on purpose: a hex escape takes in all hex digits that
  // follow, so "\x021234" would be read as one oversized character instead of STX and the text.
  return "\x02" + line1 + "\x03\r\n\x02" + line2 + "\x03\r\n\x02" "1234,0\x03\r\n";
}

// Twelve fields. Counting from 1, the cases below raise field 2 for paper out, 3 for pause, 11 for
// a cold head and 12 for a hot one. Field 5 goes to 002 in the case of buffered formats and must
// raise nothing.
const std::string kZplReadyLine1 = "030,0,0,1218,000,0,0,0,000,0,0,0";
// Eleven fields: the cases raise field 3 for head up and 4 for ribbon out. Fields 8 and 9 change
// in the case of waiting labels, which still counts as ready.
const std::string kZplReadyLine2 = "001,0,0,0,1,2,6,0,00000000,1,000";

struct AnswerCase {
  const char* name;
  StatusLanguage language;
  // A std::string because the TSPL ready answer is a single NUL byte; as a C string it would have
  // length zero and look like no answer.
  std::string answer;
  // A bit mask: two faults at once are ORed together and compared as a whole, so an extra reason
  // fails the case too.
  pappl_preason_t reasons;
  const char* sentence;
  // Not the same as having a reason: a head too cold or too hot reports PAPPL_PREASON_OTHER, yet
  // jobs go on.
  bool jobsWait;
};

TEST(StatusAnswer, ValidAnswersGiveReasonsSentenceAndWhetherJobsWait) {
  const pappl_preason_t none = PAPPL_PREASON_NONE;
  // A TSPL answer is one byte of flag bits, so 0x05 is 0x04 (paper) plus 0x01 (head) and gives
  // both sentences, joined by "; " with the paper first. Several conditions share a reason: 0x01
  // and 0x40 are both cover-open, and the sentence tells them apart.
  const AnswerCase cases[] = {
      {"zpl ready", StatusLanguage::Zpl, host_status(kZplReadyLine1, kZplReadyLine2), none, "Ready", false},
      {"zpl paper out", StatusLanguage::Zpl, host_status("030,1,0,1218,000,0,0,0,000,0,0,0", kZplReadyLine2),
       PAPPL_PREASON_MEDIA_EMPTY, "Out of labels", true},
      {"zpl paused", StatusLanguage::Zpl, host_status("030,0,1,1218,000,0,0,0,000,0,0,0", kZplReadyLine2),
       PAPPL_PREASON_OTHER, "Paused at the printer", true},
      {"zpl under temperature", StatusLanguage::Zpl,
       host_status("030,0,0,1218,000,0,0,0,000,0,1,0", kZplReadyLine2), PAPPL_PREASON_OTHER, "Print head too cold",
       false},
      {"zpl over temperature", StatusLanguage::Zpl,
       host_status("030,0,0,1218,000,0,0,0,000,0,0,1", kZplReadyLine2), PAPPL_PREASON_OTHER, "Print head too hot",
       false},
      {"zpl head up", StatusLanguage::Zpl, host_status(kZplReadyLine1, "001,0,1,0,1,2,6,0,00000000,1,000"),
       PAPPL_PREASON_COVER_OPEN, "Print head open", true},
      {"zpl ribbon out", StatusLanguage::Zpl, host_status(kZplReadyLine1, "001,0,0,1,1,2,6,0,00000000,1,000"),
       PAPPL_PREASON_MARKER_SUPPLY_EMPTY, "Out of ribbon", true},
      {"zpl labels waiting and formats buffered are no fault", StatusLanguage::Zpl,
       host_status("030,0,0,1218,002,0,0,0,000,0,0,0", "001,0,0,0,1,2,6,1,00000005,1,000"), none, "Ready", false},
      {"zpl paper out and head up", StatusLanguage::Zpl,
       host_status("030,1,0,1218,000,0,0,0,000,0,0,0", "001,0,1,0,1,2,6,0,00000000,1,000"),
       PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_COVER_OPEN, "Out of labels; Print head open", true},
      {"tspl ready", StatusLanguage::Tspl, std::string(1, '\0'), none, "Ready", false},
      {"tspl head open", StatusLanguage::Tspl, "\x01", PAPPL_PREASON_COVER_OPEN, "Print head open", true},
      {"tspl jam", StatusLanguage::Tspl, "\x02", PAPPL_PREASON_MEDIA_JAM, "Label jam", true},
      {"tspl out of paper", StatusLanguage::Tspl, "\x04", PAPPL_PREASON_MEDIA_EMPTY, "Out of labels", true},
      {"tspl out of paper and head open", StatusLanguage::Tspl, "\x05",
       PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_COVER_OPEN, "Out of labels; Print head open", true},
      {"tspl out of ribbon", StatusLanguage::Tspl, "\x08", PAPPL_PREASON_MARKER_SUPPLY_EMPTY, "Out of ribbon", true},
      {"tspl pause", StatusLanguage::Tspl, "\x10", PAPPL_PREASON_OTHER, "Paused at the printer", true},
      {"tspl printing", StatusLanguage::Tspl, "\x20", none, "Ready", false},
      {"tspl cover open", StatusLanguage::Tspl, "\x40", PAPPL_PREASON_COVER_OPEN, "Cover open", true},
      {"tspl other error", StatusLanguage::Tspl, "\x80", PAPPL_PREASON_OTHER, "The printer reports an error", true},
  };
  for (const AnswerCase& c : cases) {
    EXPECT_EQ(answer_progress(c.language, c.answer), AnswerProgress::Complete) << c.name;
    // Made anew for each row, so that no flag of an earlier answer can leak into the next.
    PrinterStatus status;
    // The parser is handed the condition alone, so the test itself marks the status as known.
    status.known = true;
    // ASSERT, since the checks below would mean nothing on a condition that was not filled; it
    // ends the whole test, leaving later rows unrun.
    ASSERT_TRUE(parse_status_answer(c.language, c.answer, status.condition)) << c.name;
    EXPECT_EQ(status_reasons(status), c.reasons) << c.name;
    EXPECT_EQ(status_sentence(status), c.sentence) << c.name;
    EXPECT_EQ(stops_printing(status.condition), c.jobsWait) << c.name;
  }
}

struct BadAnswerCase {
  const char* name;
  StatusLanguage language;
  std::string answer;
  // Complete describes the framing, not the content: three well-formed frames of words are
  // Complete, and still parse_status_answer must refuse them.
  AnswerProgress progress;  // what more bytes could still make of it
};

TEST(StatusAnswer, GarbageAndCutAnswersAreNoAnswer) {
  // The cut cases are taken from this: up to the last STX it is two whole frames, and one byte
  // less leaves the final LF missing.
  const std::string ready = host_status(kZplReadyLine1, kZplReadyLine2);
  // NeedMore is for a beginning that could still become an answer, Invalid for one that no further
  // byte can mend. 300 digits without an ETX must already be Invalid, so a reader is not kept
  // waiting by an endless line. The two NUL bytes need their explicit length, or the string would
  // be empty.
  const BadAnswerCase cases[] = {
      {"zpl nothing", StatusLanguage::Zpl, "", AnswerProgress::NeedMore},
      {"zpl one line and half of the next", StatusLanguage::Zpl,
       "\x02" + kZplReadyLine1 + "\x03\r\n\x02" "001,0,0,", AnswerProgress::NeedMore},
      {"zpl two lines", StatusLanguage::Zpl, ready.substr(0, ready.rfind('\x02')), AnswerProgress::NeedMore},
      {"zpl without the last LF", StatusLanguage::Zpl, ready.substr(0, ready.size() - 1), AnswerProgress::NeedMore},
      {"zpl text outside frames", StatusLanguage::Zpl, "HELLO\r\n", AnswerProgress::Invalid},
      {"zpl words in frames", StatusLanguage::Zpl, "\x02HELLO,WORLD\x03\r\n\x02?\x03\r\n\x02\x03\r\n",
       AnswerProgress::Complete},
      {"zpl a line too short", StatusLanguage::Zpl, host_status("030,0,0,1218", kZplReadyLine2),
       AnswerProgress::Complete},
      {"zpl flag that is not 0 or 1", StatusLanguage::Zpl,
       host_status("030,2,0,1218,000,0,0,0,000,0,0,0", kZplReadyLine2), AnswerProgress::Complete},
      {"zpl empty field", StatusLanguage::Zpl, host_status("030,,0,1218,000,0,0,0,000,0,0,0", kZplReadyLine2),
       AnswerProgress::Complete},
      {"zpl a fourth line", StatusLanguage::Zpl, ready + "\x02" "1\x03\r\n", AnswerProgress::Invalid},
      {"zpl bytes after the answer", StatusLanguage::Zpl, ready + "x", AnswerProgress::Invalid},
      {"zpl ETX without CR LF", StatusLanguage::Zpl, "\x02" + kZplReadyLine1 + "\x03\x02", AnswerProgress::Invalid},
      {"zpl control byte in a frame", StatusLanguage::Zpl, "\x02" "030\x01", AnswerProgress::Invalid},
      {"zpl endless line", StatusLanguage::Zpl, "\x02" + std::string(300, '0'), AnswerProgress::Invalid},
      {"tspl nothing", StatusLanguage::Tspl, "", AnswerProgress::NeedMore},
      {"tspl text", StatusLanguage::Tspl, "?SYNTAX ERROR\r\n", AnswerProgress::Invalid},
      {"tspl two bytes", StatusLanguage::Tspl, std::string("\x00\x00", 2), AnswerProgress::Invalid},
  };
  for (const BadAnswerCase& c : cases) {
    EXPECT_EQ(answer_progress(c.language, c.answer), c.progress) << c.name;
    PrinterCondition condition;
    // Set beforehand so that a parser which clears or partly fills the condition before it fails
    // is caught.
    condition.jam = true;  // must be left as it was
    EXPECT_FALSE(parse_status_answer(c.language, c.answer, condition)) << c.name;
    EXPECT_TRUE(condition.jam) << c.name;
  }
}

TEST(StatusAnswer, NoAnswerIsOfflineAndNothingAskedIsNoReason) {
  PrinterStatus status;
  EXPECT_EQ(status_reasons(status), PAPPL_PREASON_NONE);
  status.known = true;
  status.offline = true;
  // The expected reason is exactly offline, not offline ORed with media-empty: being offline
  // outranks whatever the condition still holds.
  status.condition.paperOut = true;  // an old answer no longer counts
  EXPECT_EQ(status_reasons(status), PAPPL_PREASON_OFFLINE);
  EXPECT_EQ(status_sentence(status), "Printer not answering");
}

TEST(StatusAnswer, ReasonKeywordsAreThoseOfPappl) {
  EXPECT_EQ(reason_keywords(PAPPL_PREASON_NONE), "none");
  // The OR carries no order, so the order of the keywords comes from reason_keywords: cover-open
  // stands first although media-empty is named first here.
  EXPECT_EQ(reason_keywords(PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_COVER_OPEN), "cover-open, media-empty");
  EXPECT_EQ(reason_keywords(PAPPL_PREASON_OFFLINE), "offline");
}

TEST(StatusAnswer, QueriesAreTheLanguagesStatusCommands) {
  EXPECT_EQ(status_query(StatusLanguage::Zpl), "~HS");
  // Three bytes, ESC, ! and ?: the hex escape ends at the exclamation mark, which is no hex digit.
  // Neither query carries a line end, and the exact comparison would fail if one were added.
  EXPECT_EQ(status_query(StatusLanguage::Tspl), "\x1b!?");
}

}  // namespace
