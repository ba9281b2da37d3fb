// The labels a raw document prints, as the ZPL and TSPL programming
// references define them, and the carrier labels of ../shared/zpl-labels
// (each one label, as its single reference picture shows).
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/jobs/raw_label_count.h"

namespace {

// The count of a document fed in pieces of the given size.
int64_t count(app::StatusLanguage language, const std::string& text, size_t piece) {
  app::RawLabelCounter counter(language);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t at = 0; at < text.size(); at += piece) counter.feed(bytes + at, std::min(piece, text.size() - at));
  return counter.labels();
}

TEST(RawLabelCount, DocumentsOfEachLanguage) {
  using app::StatusLanguage;
  const std::string bitmap = "BITMAP 0,0,2,3,0," + std::string("\r\nPRINT 5\r\n", 6) + "\r\nPRINT 1\r\n";
  const struct {
    StatusLanguage language;
    std::string document;
    int64_t labels;
  } cases[] = {
      {StatusLanguage::Zpl, "^XA^FO50,50^GB100,100,100^FS^XZ\r\n", 1},
      {StatusLanguage::Zpl, "^XA^FO50,50^FDA^FS^PQ3,0,1,Y^XZ", 3},
      {StatusLanguage::Zpl, "^xa^fo50,50^fdA^fs^pq2^xz", 2},
      // Setup only, a format stored and one recalled, ^PQ0 (1).
      {StatusLanguage::Zpl, "~TA000^XA^MNY^PW812^JUS^XZ", 0},
      {StatusLanguage::Zpl, "^XA^DFR:F.ZPL^FS^FO0,0^FN1^FS^XZ^XA^XFR:F.ZPL^FN1^FDx^FS^XZ", 1},
      {StatusLanguage::Zpl, "^XA^FO0,0^GFA,2,2,1,FFFF^FS^PQ0^XZ", 1},
      // A format cut off; a new caret (^CC), after which ^ is data.
      {StatusLanguage::Zpl, "^XA^FO0,0^FDx^FS", 0},
      {StatusLanguage::Zpl, "^CC+\r\n+XA+FO0,0+FDa^b+FS+PQ4+XZ", 4},
      {StatusLanguage::Tspl, "SIZE 50 mm,30 mm\r\nCLS\r\nBAR 1,1,9,9\r\nPRINT 1\r\n", 1},
      {StatusLanguage::Tspl, "CLS\r\nPRINT 2,3\r\nCLS\r\nTEXT 1,1,\"1\",0,1,1,\"PRINT 9\"\r\nPRINT 1\n", 7},
      {StatusLanguage::Tspl, "CLS\r\nprint 2\r\n  PRINT 1, 4\r\nPRINTER\r\n", 6},
      // BITMAP data holding a line that reads as PRINT.
      {StatusLanguage::Tspl, bitmap, 1},
      // Counts beyond any printer's are held (2^40), not overflowed.
      {StatusLanguage::Tspl, "PRINT 99999999999999999999,99999999999\r\nPRINT 1\r\n", int64_t(1) << 40},
      {StatusLanguage::Zpl, "^XA^FDx^FS^PQ99999999999999^XZ^XA^FDx^FS^XZ", 1000000001},
  };
  for (const auto& c : cases)
    for (size_t piece : {size_t(1), size_t(3), c.document.size()})
      EXPECT_EQ(count(c.language, c.document, piece), c.labels) << c.document << " in pieces of " << piece;
}

TEST(RawLabelCount, CarrierLabels) {
  const std::string folder = QUILLON_ZPL_LABELS;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) GTEST_SKIP() << "no carrier labels in " << folder;
  int seen = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".zpl") != 0) continue;
    std::ifstream file(folder + "/" + name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(count(app::StatusLanguage::Zpl, text, 4096), 1) << name;
    ++seen;
  }
  closedir(dir);
  EXPECT_GT(seen, 30);
}

}  // namespace
