// The raw ports' reading of a connection: host queries taken out of the print
// data (wherever they fall between reads), TSPL BITMAP bytes left alone, a
// label cut short noticed; the route of each kind of document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/drivers/label_language.h"
#include "app/rawport/host_queries.h"
#include "app/rawport/raw_route.h"

namespace {

using app::HostQuery;
using app::StatusLanguage;

// What a connection's bytes, read in pieces of the given size, become.
struct Split {
  std::string data;
  std::vector<HostQuery> queries;
  bool betweenLabels;
};
Split split(StatusLanguage language, const std::string& bytes, size_t piece) {
  app::HostQuerySplitter splitter(language);
  Split out;
  for (size_t at = 0; at < bytes.size(); at += piece)
    splitter.take(bytes.data() + at, std::min(piece, bytes.size() - at), out.data, out.queries);
  splitter.finish(out.data);
  out.betweenLabels = splitter.between_labels();
  return out;
}

struct SplitCase {
  const char* name;
  StatusLanguage language;
  std::string bytes;
  std::string data;                       // the print data expected
  std::vector<HostQuery> queries;   // the queries expected, in order
  bool betweenLabels;
};

TEST(RawPortSplit, QueriesOutOfThePrintData) {
  const std::string tsplBitmap = std::string("SIZE 50 mm,25 mm\r\nCLS\r\nBITMAP 0,0,2,2,0,\x1b!?\xff", 44) +
                                 "\r\nPRINT 1\r\n";
  const SplitCase cases[] = {
      {"ZPL ~HS before a label", StatusLanguage::Zpl, "~HS^XA^FDx^FS^XZ", "^XA^FDx^FS^XZ", {HostQuery::HostStatus},
       true},
      {"ZPL queries in either case, ~HQES and ~HI", StatusLanguage::Zpl, "~hqes~HI^XA^XZ~Hs", "^XA^XZ",
       {HostQuery::ErrorStatus, HostQuery::Identification, HostQuery::HostStatus}, true},
      {"ZPL ~ commands that are not queries stay data", StatusLanguage::Zpl, "~HQSN~JA~H^XA^XZ", "~HQSN~JA~H^XA^XZ",
       {}, true},
      {"ZPL ~~HS: the second ~ starts the query", StatusLanguage::Zpl, "~~HS", "~", {HostQuery::HostStatus}, true},
      {"ZPL label cut short", StatusLanguage::Zpl, "^XA^FO10,10^GFA,8,8,1,FF", "^XA^FO10,10^GFA,8,8,1,FF", {}, false},
      {"ZPL two labels, the second cut short", StatusLanguage::Zpl, "^XA^XZ^xa^FD", "^XA^XZ^xa^FD", {}, false},
      {"TSPL <ESC>!? before a label", StatusLanguage::Tspl, "\x1b!?SIZE 50 mm,25 mm\r\nPRINT 1\r\n",
       "SIZE 50 mm,25 mm\r\nPRINT 1\r\n", {HostQuery::TsplStatus}, true},
      {"TSPL BITMAP bytes that look like a query are data", StatusLanguage::Tspl, tsplBitmap, tsplBitmap, {}, true},
      {"TSPL PRINT without its line end", StatusLanguage::Tspl, "CLS\r\nPRINT 1,1", "CLS\r\nPRINT 1,1", {}, true},
      {"TSPL cut short after CLS", StatusLanguage::Tspl, "SIZE 50 mm,25 mm\r\nCLS\r\nTEXT 1,1,\"3\",0,1,1,\"x",
       "SIZE 50 mm,25 mm\r\nCLS\r\nTEXT 1,1,\"3\",0,1,1,\"x", {}, false},
      {"TSPL cut short inside BITMAP data", StatusLanguage::Tspl, "CLS\r\nBITMAP 0,0,2,2,0,\xff\xff",
       "CLS\r\nBITMAP 0,0,2,2,0,\xff\xff", {}, false},
  };
  for (const SplitCase& c : cases) {
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(4096)}) {
      const Split got = split(c.language, c.bytes, piece);
      EXPECT_EQ(got.data, c.data) << c.name << ", pieces of " << piece;
      EXPECT_EQ(got.queries, c.queries) << c.name << ", pieces of " << piece;
      EXPECT_EQ(got.betweenLabels, c.betweenLabels) << c.name << ", pieces of " << piece;
    }
  }
}

// ~HS: three framed lines, the flags where the ZPL definition puts them (line
// 1: b paper out, c pause, dddd label length; line 2: o head up, p ribbon out).
TEST(RawPortAnswer, HostStatusFlags) {
  app::HostAnswerFacts facts;
  facts.labelLengthDots = 1218;
  facts.condition.paperOut = true;
  facts.condition.ribbonOut = true;
  EXPECT_EQ(app::host_query_answer(HostQuery::HostStatus, facts),
            "\x02" "030,1,0,1218,000,0,0,0,000,0,0,0\x03\r\n"
            "\x02" "000,0,0,1,0,2,6,0,00000000,1,000\x03\r\n"
            "\x02" "1234,0\x03\r\n");
  facts.offline = true;  // a printer that is off says nothing
  EXPECT_EQ(app::host_query_answer(HostQuery::HostStatus, facts), "");
}

// <ESC>!?: one byte, 0x04 paper out, 0x01 head open.
TEST(RawPortAnswer, TsplStatusByte) {
  app::HostAnswerFacts facts;
  EXPECT_EQ(app::host_query_answer(HostQuery::TsplStatus, facts), std::string(1, '\0'));
  facts.condition.paperOut = true;
  facts.condition.headOpen = true;
  EXPECT_EQ(app::host_query_answer(HostQuery::TsplStatus, facts), std::string(1, '\x05'));
}

// The route of each kind of document to a ZPL and a TSPL printer.
TEST(RawPortRoute, EachDocumentItsOutcome) {
  const app::LabelLanguage& zpl = *app::find_language("quillon_zpl_203dpi");
  const app::LabelLanguage& tspl = *app::find_language("quillon_tspl_203dpi");
  struct RouteCase {
    const char* name;
    const app::LabelLanguage& printer;
    std::string head;
    bool overLimit, between;
    const char* format;  // null: refused
    pappl_jreason_t reason;
  };
  const RouteCase cases[] = {
      {"ZPL to ZPL", zpl, "^XA^XZ", false, true, "application/x-zpl", PAPPL_JREASON_NONE},
      {"TSPL to TSPL", tspl, "SIZE 4,6\r\nPRINT 1\r\n", false, true, "application/x-tspl", PAPPL_JREASON_NONE},
      {"ZPL to TSPL: drawn", tspl, "^XA^XZ", false, true, "application/x-zpl", PAPPL_JREASON_NONE},
      {"TSPL to ZPL", zpl, "SIZE 4,6\r\n", false, true, nullptr, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR},
      {"noise", zpl, "\x89PNG...", false, true, nullptr, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR},
      {"cut short", zpl, "^XA^FD", false, false, nullptr, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR},
      {"over the limit", zpl, "^XA", true, false, nullptr, PAPPL_JREASON_ABORTED_BY_SYSTEM},
  };
  for (const RouteCase& c : cases) {
    app::ReceivedDocument document;
    document.head = reinterpret_cast<const unsigned char*>(c.head.data());
    document.headLength = c.head.size();
    document.length = c.head.size();
    document.overLimit = c.overLimit;
    document.endsBetweenLabels = c.between;
    document.limit = 64ull << 20;
    const app::RawRoute route = app::route_raw_document(c.printer, document);
    if (c.format == nullptr) {
      EXPECT_EQ(route.format, nullptr) << c.name;
      EXPECT_EQ(route.reason, c.reason) << c.name;
      EXPECT_FALSE(route.message.empty()) << c.name;
    } else {
      ASSERT_NE(route.format, nullptr) << c.name;
      EXPECT_STREQ(route.format, c.format) << c.name;
    }
  }
}

}  // namespace
