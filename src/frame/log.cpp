// The diagnostic log: one plain-text file per filter holding its latest run.
#include "frame/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <ctime>

FILE* pLogFile = nullptr;

// Opens the log for this run and starts the file afresh. Two runs of one
// filter may overlap (two queues of one model): the run that holds the
// file's lock keeps it until it ends, and a run that finds it held logs
// nothing, so the file always holds one run whole. Never waits.
void InitLog(const std::string& path) {
  pLogFile = nullptr;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  struct stat status {};
  // Emptied only under the lock (no O_TRUNC), so a run never cuts the
  // file under another; devices such as /dev/null are not emptied.
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &status) == 0;
  if (locked && (!S_ISREG(status.st_mode) || ftruncate(fd, 0) == 0)) pLogFile = fdopen(fd, "w+");
  if (pLogFile == nullptr) close(fd);
}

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
