// The diagnostic log: line framing, local time, a fresh file per run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <cctype>
#include <cstdio>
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
  // Three lines: a 20-character stamp, the message, CR LF.
  const std::string messages[] = {"Enter main\r\n", "argv[3]:100% %s \r\n\r\n",
                                  "Gray2Bytes: Enter function\r\n\r\n"};
  size_t at = 0;
  for (const std::string& message : messages) {
    ASSERT_GE(text.size(), at + 20 + message.size()) << text;
    EXPECT_EQ(text.substr(at + 20, message.size()), message);
    at += 20 + message.size();
  }
  EXPECT_EQ(at, text.size());
  // The stamp is "YYYY-MM-DD hh:mm:ss " in local (UTC-5) time of the moment of writing.
  struct tm stamp {};
  char blank = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &stamp.tm_year, &stamp.tm_mon, &stamp.tm_mday,
                        &stamp.tm_hour, &stamp.tm_min, &stamp.tm_sec, &blank),
            7);
  EXPECT_EQ(blank, ' ');
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << "zero-padded stamp: " << text.substr(0, 20);
  stamp.tm_year -= 1900;
  stamp.tm_mon -= 1;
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

TEST(Log, ALogHeldByAnotherRunIsLeftWhole) {
  const std::string path = scratch_path("held.log");
  write_file(path, "2024-03-05 09:04:07 Enter main\r\n");
  // Another run holds the log, as a running filter does.
  const int other = open(path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  InitLog(path);
  EXPECT_EQ(pLogFile, nullptr);
  EXPECT_EQ(WriteLog("second run"), -1);
  CloseLog();
  EXPECT_EQ(read_file(path), "2024-03-05 09:04:07 Enter main\r\n");
  // Once it is let go, the next run has it.
  close(other);
  InitLog(path);
  WriteLog("third run");
  CloseLog();
  EXPECT_EQ(log_messages(path), std::vector<std::string>{"third run"});
}

TEST(Log, NoLogWhenTheFileCannotBeOpened) {
  EXPECT_EQ(WriteLog("before init"), -1);
  InitLog("/nonexistent-directory/qz715.log");
  EXPECT_EQ(pLogFile, nullptr);
  EXPECT_EQ(WriteLog("nothing"), -1);
  CloseLog();
}

}  // namespace
