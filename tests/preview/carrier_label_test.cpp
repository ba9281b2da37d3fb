// quillon-preview on ZPL as carriers send it: every carrier label is valid
// ZPL and reads without a fault; a graphic field whose counts, Base64, CRC
// or data do not hold is still a fault, named by label and byte.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process.h"
#include "raster_file.h"

namespace {

// The carrier labels of the labels folder, by file name; empty when absent.
std::vector<std::string> carrier_labels() {
  std::vector<std::string> names;
  if (DIR* folder = opendir(ZPL_LABELS_DIR)) {
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zpl") == 0) names.push_back(name);
    }
    closedir(folder);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every carrier label: exit 0, no summary line marked malformed.
TEST(CarrierLabels, ReadWithoutFaults) {
  const std::vector<std::string> names = carrier_labels();
  if (names.empty()) GTEST_SKIP() << "no carrier labels at " << ZPL_LABELS_DIR;
  const std::string prefix = testing_support::scratch_path("carrier");
  for (const std::string& name : names) {
    const auto result = testing_support::run_process(
        PREVIEW_TOOL, {"--dpmm", "8", "--size", "4x8in", "--out", prefix, std::string(ZPL_LABELS_DIR) + "/" + name},
        {}, "");
    EXPECT_EQ(result.exitStatus, 0) << name << "\n" << result.err;
    EXPECT_EQ(result.out.find("[malformed]"), std::string::npos) << name << "\n" << result.out;
    EXPECT_NE(result.out.find("label 1: ZPL "), std::string::npos) << name << "\n" << result.out;
  }
}

// A graphic field that does not hold, and the fault it must be reported as.
struct FaultyField {
  const char* name;
  std::string stream;
  std::string expected;  // "label N, byte OFFSET: " and the start of the message
};

// One row per fault; offsets count from the stream's first byte.
const FaultyField kFaultyFields[] = {
    // 1 white byte, Z64 CRC 1E74; stated 1E75.
    {"Z64BadCrc", "^XA^FO0,0^GFA,1,1,1,:Z64:eJxjAAAAAQAB:1E75^FS^XZ\n",
     "label 1, byte 38: Z64 CRC is 1E75 but the Base64 text's CRC is 1E74"},
    // 4 bytes stated, 2 sent as hex.
    {"HexByteCountOverData", "^XA^FO0,0^GFA,4,4,1,\nFF\n00\n^FS^XZ\n", "label 1, byte 20: ^GFA: graphic data ends after 2 of 4 bytes"},
    // A Base64 text with a character outside the alphabet (CRC of the text as sent).
    {"BadBase64", "^XA^FO0,0^GFA,1,1,1,:Z64:eJxj*AAAAQAB:4563^FS^XZ\n", "label 1, byte 29: "},
};

// Shows a row by its name in test output.
void PrintTo(const FaultyField& row, std::ostream* out) { *out << row.name; }

class FaultyGraphicField : public testing::TestWithParam<FaultyField> {};

TEST_P(FaultyGraphicField, IsReportedByLabelAndByte) {
  const FaultyField& row = GetParam();
  const auto result = testing_support::run_process(
      PREVIEW_TOOL, {"--out", testing_support::scratch_path("faulty"), "-"}, {}, row.stream);
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_NE(result.err.find(row.expected), std::string::npos) << "expected " << row.expected << "\ngot:\n" << result.err;
  EXPECT_NE(result.out.find("[malformed]"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Zpl, FaultyGraphicField, testing::ValuesIn(kFaultyFields),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
