// The simulated printer's command reader: queries are taken out, print data
// (even bitmap bytes that look like a query) are kept whole.
#include <gtest/gtest.h>

#include <string>

#include "sim_states.h"
#include "sim_stream.h"

using namespace printer_sim;

namespace {

// Feeds tables of host bytes through StreamSplitter and compares the print data and queries that
// come out. Each run gets a fresh splitter, because a held-back query start, the current line and
// the bitmap count carry over between take() calls. Cutting the input into chunks checks that this
// carrying works. The last tests drive the script side: the order of states StateScript gives, and
// the error parse_script reports.
struct SplitCase {
  const char* name;
  Language language;
  std::string sent;
  size_t chunk;  // bytes per take(), to cut queries and headers apart
  std::string data;
  unsigned queries;
};

// Width 3 times height 1 in mode 0 gives 3 data bytes, exactly the ESC ! ? that follows the
// header, so the splitter is back to reading commands at the CR.
std::string raw_bitmap_with_query_bytes() {
  return std::string("BITMAP 0,0,3,1,0,") + "\x1b!?" + "\r\nPRINT 1,1\r\n";
}

TEST(SimStreamSplitter, SeparatesQueriesFromPrintData) {
  // Mode 3 carries its byte count as a sixth field: the 4 covers ESC ! ? x, so the second ESC ! ?
  // in that case counts as a query.
  const std::string zlibHeader = "BITMAP 0,0,2,2,3,4,";
  const SplitCase cases[] = {
      {"zpl query alone", Language::Zpl, "~HS", 1, "", 1},
      {"zpl query in a label", Language::Zpl, "^XA~hs^FO0,0^XZ~H~HS", 1, "^XA^FO0,0^XZ~H", 2},
      {"zpl tilde commands stay", Language::Zpl, "~SD15~HS~JA", 4, "~SD15~JA", 1},
      {"tspl query alone", Language::Tspl, "\x1b!?", 1, "", 1},
      {"tspl query between commands", Language::Tspl, "CLS\r\n\x1b!?PRINT 1\r\n", 2, "CLS\r\nPRINT 1\r\n", 1},
      {"tspl query bytes inside raw bitmap", Language::Tspl, raw_bitmap_with_query_bytes(), 1,
       raw_bitmap_with_query_bytes(), 0},
      {"tspl query bytes inside zlib bitmap", Language::Tspl, zlibHeader + "\x1b!?x\r\n\x1b!?", 3,
       zlibHeader + "\x1b!?x\r\n", 1},
      {"tspl escape that is no query", Language::Tspl, "\x1b!R\x1b!?", 1, "\x1b!R", 1},
  };
  for (const SplitCase& c : cases) {
    StreamSplitter splitter(c.language);
    std::string data;
    unsigned queries = 0;
    for (size_t at = 0; at < c.sent.size(); at += c.chunk)
      queries += splitter.take(c.sent.data() + at, std::min(c.chunk, c.sent.size() - at), data);
    // Adding leftover() accounts for bytes still held as a possible query start, which take() has
    // not yet put in data.
    EXPECT_EQ(data + splitter.leftover(), c.data) << c.name;
    EXPECT_EQ(queries, c.queries) << c.name;
  }
}

// Identity queries (ZPL ~HI, TSPL ~!T) are told apart from status queries.
TEST(SimStreamSplitter, TellsIdentityFromStatusQueries) {
  const struct {
    Language language;
    std::string sent, data, kinds;
  } cases[] = {
      {Language::Zpl, "~HI\r\n^XA~HS^XZ", "\r\n^XA^XZ", "IS"},
      {Language::Tspl, "~!T\r\nCLS\r\n\x1b!?", "\r\nCLS\r\n", "IS"},
      {Language::Tspl, "~HI\r\n", "~HI\r\n", ""},  // no TSPL command: print data
      {Language::Tspl, std::string("BITMAP 0,0,3,1,0,~!T\r\n"), std::string("BITMAP 0,0,3,1,0,~!T\r\n"), ""},
  };
  for (const auto& c : cases) {
    // One byte at a time splits every query across calls; the full size delivers it in one.
    for (size_t chunk : {size_t(1), c.sent.size()}) {
      StreamSplitter splitter(c.language);
      std::string data, kinds;
      for (size_t at = 0; at < c.sent.size(); at += chunk)
        splitter.take(c.sent.data() + at, std::min(chunk, c.sent.size() - at), data, &kinds);
      EXPECT_EQ(data + splitter.leftover(), c.data) << c.sent;
      EXPECT_EQ(kinds, c.kinds) << c.sent;
    }
  }
}

TEST(SimStateScript, HoldsEachStateForItsQueriesThenTheLastForGood) {
  StateScript script;
  // No count means 0, which holds the state for good, so the fifth call still gets head-open.
  const std::string text = "# comment\npaper-out 2\nready 1\nhead-open\n";
  const SimState expected[] = {SimState::PaperOut, SimState::PaperOut, SimState::Ready, SimState::HeadOpen,
                               SimState::HeadOpen};
  for (SimState state : expected) EXPECT_EQ(script.next(text), state);
  EXPECT_EQ(script.next("jam\n"), SimState::Jam);  // a new script starts from its top
}

TEST(SimStateScript, RejectsUnknownStates) {
  std::vector<ScriptStep> steps;
  std::string error;
  // The first line parses, so the failure comes from the second, whose text ends up in error.
  EXPECT_FALSE(parse_script("ready\nsmoking\n", steps, error));
  EXPECT_NE(error.find("smoking"), std::string::npos);
}

}  // namespace
