// The diagnostic log: one plain-text file per filter holding its latest run.
#include "frame/log.h"

#include <cstdarg>
#include <ctime>

FILE* pLogFile = nullptr;

// Opens the log for this run; each run starts the file afresh.
void InitLog(const std::string& path) { pLogFile = std::fopen(path.c_str(), "w+"); }

// Writes "YYYY-MM-DD hh:mm:ss message\r\n" in local time and flushes it.
int WriteLog(const char* format, ...) {
  if (pLogFile == nullptr) return -1;
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  std::fprintf(pLogFile, "%04d-%02d-%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1,
               local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  va_list args;
  va_start(args, format);
  int written = std::vfprintf(pLogFile, format, args);
  va_end(args);
  std::fputs("\r\n", pLogFile);
  std::fflush(pLogFile);
  return written;
}

// Closes the log; later lines are dropped.
void CloseLog() {
  if (pLogFile == nullptr) return;
  std::fclose(pLogFile);
  pLogFile = nullptr;
}
