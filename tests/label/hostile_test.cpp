// Hostile ZPL: every case is drawn or refused within its time, within its
// memory, with a message naming the label and the byte at fault.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "label_test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Feeds extreme or broken ZPL to the renderer and checks that each case ends quickly, in bounded
// memory, and with the expected complaint where one is named. A table pairs a stream builder with
// the text whose position the message must carry. Every case is rendered twice: first in a forked
// child, where a crash or a memory limit cannot take the test process down, then in the parent,
// which needs the messages the child cannot hand back.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested rather than joined with &&, because a preprocessor without __has_feature could not parse
// the call in the same condition.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The stream is a function so that large inputs exist only while their case runs, not for the life
// of the table.
struct HostileCase {
  const char* name;
  std::function<std::string()> zpl;
  const char* at;            // the message's byte is where this text starts ("" = no message needed)
  const char* says;          // and its text holds this
  double dpmm = 8.0;
};

// A label of n fields.
std::string many_fields(int n) {
  std::string zpl = "^XA^PW800^LL1200";
  // The moduli keep every origin inside the 800 x 1200 label: field 700 wraps to x 0, y 700, and
  // field 1100 lands at x 400, y 0.
  for (int i = 0; i < n; ++i) zpl += "^FO" + std::to_string(i % 700) + "," + std::to_string(i % 1100) + "^A0N,20^FDx^FS";
  return zpl + "^XZ";
}

// The position text is looked up by first occurrence, so it must be long enough to hit the right
// one. In FormatRecallingItself the trailing ^XZ^XA picks the recall inside the stored format,
// byte 16, not the later one. In TooManyFields the ^XZ singles out the last field.
const HostileCase kCases[] = {
    {"GraphicClaiming2GiB", [] { return std::string("^XA^FO0,0^GFA,2147483648,2147483648,1,FF^FS^XZ"); }, "^GF", "graphic"},
    {"Graphic60000Squared", [] { return std::string("^XA^FO0,0^GFA,450000000,450000000,7500,FF^FS^XZ"); }, "^GF", "graphic"},
    {"GraphicRowWiderThanLabelSide", [] { return std::string("^XA^FO0,0^GFA,8000,8000,8000,FF^FS^XZ"); }, "^GF", "graphic"},
    {"HugeCharacters", [] { return std::string("^XA^FO0,0^A0N,32000,32000^FDWW^FS^XZ"); }, "^A0", "character size"},
    {"FieldBlockOf9999Lines", [] { return "^XA^FO0,0^A0N,20^FB100,9999,0^FD" + std::string(20000, 'W') + "^FS^XZ"; }, "", ""},
    {"FormatRecallingItself", [] { return std::string("^XA^DFR:A.ZPL^FS^XFR:A.ZPL^FS^XZ^XA^XFR:A.ZPL^FS^XZ"); }, "^XFR:A.ZPL^FS^XZ^XA", "recalls itself"},
    {"FormatsRecallingEachOther",
     [] { return std::string("^XA^DFR:A.ZPL^FS^XFR:B.ZPL^FS^XZ^XA^DFR:B.ZPL^FS^XFR:A.ZPL^FS^XZ^XA^XFR:A.ZPL^FS^XZ"); },
     "^XFR:A.ZPL^FS^XZ^XA^XFR:A", "recalls itself"},
    {"HundredThousandFields", [] { return many_fields(100000); }, "", ""},
    {"TooManyFields", [] { return many_fields(100001); }, "^FDx^FS^XZ", "fields"},
    {"DownloadedGraphicClaiming1GiB", [] { return std::string("~DGR:BIG.GRF,1073741824,100,FFFF^XA^FO0,0^XGR:BIG.GRF^FS^XZ"); }, "~DG", "graphic"},
    {"GraphicCrcWrong", [] { return std::string("^XA^FO0,0^GFA,4,4,2,:Z64:eJz7z8DwHwAFAQH/:0000^FS^XZ"); }, "^GF", "CRC"},
    {"GraphicZlibBroken", [] { return std::string("^XA^FO0,0^GFA,4,4,2,:B64:AAAA^FS^XZ^XA^FO0,0^GFA,4,4,2,:Z64:AAAA^FS^XZ"); }, "^GFA,4,4,2,:Z64", "zlib"},
    {"GraphicHexGarbage", [] { return std::string("^XA^FO0,0^GFA,4,4,2,FF##^FS^XZ"); }, "^GF", "hex"},
    {"InvalidUtf8", [] { return std::string("^XA^CI28^FO0,0^A0N,30^FD\xC3(\xFF\xE2\x82^FS^XZ"); }, "^FD", "UTF-8"},
    {"BadHexEscape", [] { return std::string("^XA^FO0,0^A0N,30^FH^FD_4G_^FS^XZ"); }, "^FD", "^FH"},
    {"LongLabelAt24DotsPerMm", [] { return std::string("^XA^PW2438^LL23774^FO0,0^GB2438,23774,10^FS^XZ"); }, "", "", 24.0},
    {"LabelTooLarge", [] { return std::string("^XA^PW32000^LL32000^FO0,0^GB100,100,10^FS^XZ"); }, "^XA", "not drawn"},
    {"QuantityWithSerial", [] { return std::string("^XA^PQ99999999^FO0,0^A0N,30^SN1,1^FS^XZ"); }, "^XA", "copies"},
    {"HugeShapes", [] { return std::string("^XA^FO0,0^GE4095,4095,4095^FS^FO0,0^GC4095,3^FS^FO0,0^GD32000,32000,32000^FS^FO0,0^GB32000,32000,1,B,8^FS^XZ"); }, "", ""},
    {"ManyStoredGraphics",
     [] {
       std::string zpl;
       // Each short command claims 1 MiB (1024 rows of 1024 bytes), so the message is expected at
       // the 33rd, G32, once 32 MiB are claimed.
       for (int i = 0; i < 40; ++i) zpl += "~DGR:G" + std::to_string(i) + ".GRF,1048576,1024,!";
       return zpl + "^XA^FO0,0^XGR:G1.GRF,10,10^FS^XZ";
     },
     "~DGR:G32", "stored graphics"},
    {"UnclosedEverything", [] { return std::string("^XA^FO0,0^FB^A^GF^FD"); }, "", ""},
};

// Runs the case in a child limited to 64 MiB of heap beyond what it has and
// the label's bitmap (unlimited under the sanitizers, which reserve more).
TEST(Hostile, DrawnOrRefusedWithinBounds) {
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Built before the clock starts, so only the fork and the child's render are timed.
    const std::string zpl = c.zpl();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!kSanitized) {
        rlimit limit{};
        // Reading the current limits first keeps the hard limit, so only the soft one changes.
        getrlimit(RLIMIT_DATA, &limit);
        // The 24 dots/mm label needs 305 x 23774 = 7,251,070 bytes, which fits in 8 MiB.
        const rlim_t bitmap = c.dpmm > 8 ? rlim_t(8) << 20 : rlim_t(1) << 20;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // Linux reports ru_maxrss in KiB, hence the factor 1024.
        limit.rlim_cur = rlim_t(usage.ru_maxrss) * 1024 + (rlim_t(64) << 20) + bitmap + zpl.size() * 2;
        setrlimit(RLIMIT_DATA, &limit);
      }
      const label::RenderResult result = label_test::render(zpl, c.dpmm);
      // _exit skips the exit handlers and stream buffers inherited from the parent. Status 3 means
      // 1000 or more pictures came back, as an unbounded copy count could cause.
      _exit(result.pictures.size() < 1000 ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Stops the whole test here, so the parent never renders a stream that killed the child.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(seconds, kSanitized ? 20.0 : 2.0);  // bounded, with room for a busy machine

    const label::RenderResult result = label_test::render(zpl, c.dpmm);
    if (*c.at == '\0') continue;
    const std::size_t at = zpl.find(c.at);
    bool found = false;
    // One message must match in position, label and text together; three partial matches do not
    // count.
    for (const label::Message& m : result.messages)
      found = found || (m.offset == at && m.label >= 1 && m.text.find(c.says) != std::string::npos);
    std::string all;
    for (const label::Message& m : result.messages) all += std::to_string(m.label) + "@" + std::to_string(m.offset) + ": " + m.text + "\n";
    EXPECT_TRUE(found) << "want a message at byte " << at << " saying '" << c.says << "', got:\n" << all;
  }
}

}  // namespace
