// The diagnostic log: line framing, local time, a fresh file per run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "frame/log.h"
#include "raster_file.h"

using namespace testing_support;

namespace {

TEST(Log, LineIsLocalTimestampMessageAndCrLf) {
  setenv("TZ", "UTC+5", 1);  // five hours behind UTC, so local time differs from UTC
  tzset();
  const std::string path = scratch_path("framing.log");
  InitLog(path);
  time_t before = time(nullptr);
  EXPECT_EQ(WriteLog("Enter main"), 10);
  WriteLog("argv[%d]:%s", 3, "100% %s \r\n");  // outside text is an argument, never a format
  WriteLog("Gray2Bytes: Enter function\r\n");
  CloseLog();
  time_t after = time(nullptr);
  EXPECT_EQ(WriteLog("after close"), -1);

  const std::string text = read_file(path);
  const std::regex framing(
      "(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) Enter main\r\n"
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} argv\\[3\\]:100% %s \r\n\r\n"
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} Gray2Bytes: Enter function\r\n\r\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, framing)) << text;
  // The stamp is local (UTC-5) time of the moment of writing.
  struct tm stamp {};
  stamp.tm_year = std::stoi(m[1]) - 1900;
  stamp.tm_mon = std::stoi(m[2]) - 1;
  stamp.tm_mday = std::stoi(m[3]);
  stamp.tm_hour = std::stoi(m[4]);
  stamp.tm_min = std::stoi(m[5]);
  stamp.tm_sec = std::stoi(m[6]);
  time_t asUtc = timegm(&stamp) + 5 * 3600;
  EXPECT_GE(asUtc, before);
  EXPECT_LE(asUtc, after);
  unsetenv("TZ");
  tzset();
}

TEST(Log, EachRunStartsTheFileAfresh) {
  const std::string path = scratch_path("fresh.log");
  InitLog(path);
  WriteLog("first run");
  CloseLog();
  InitLog(path);
  WriteLog("second run");
  CloseLog();
  EXPECT_EQ(log_messages(path), std::vector<std::string>{"second run"});
}

TEST(Log, NoLogWhenTheFileCannotBeOpened) {
  EXPECT_EQ(WriteLog("before init"), -1);
  InitLog("/nonexistent-directory/qz715.log");
  EXPECT_EQ(pLogFile, nullptr);
  EXPECT_EQ(WriteLog("nothing"), -1);
  CloseLog();
}

}  // namespace
