// Whether PAPPL may rotate the server's log (see log_rotation.h).
#include "app/server/log_rotation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace app {

namespace {

// Whether this process may rename or replace the entry at path in the
// directory whose status is given (a sticky directory, /tmp, lets only the
// entry's or the directory's owner do that). True when there is no entry.
bool may_replace(const std::string& path, const struct stat& directory) {
  struct stat entry {};
  if (lstat(path.c_str(), &entry) != 0) return true;
  if ((directory.st_mode & S_ISVTX) == 0) return true;
  return entry.st_uid == geteuid() || directory.st_uid == geteuid() || geteuid() == 0;
}

// Whether PAPPL's rotation of the log file at path works: PAPPL can open the
// file (a regular file, not a symbolic link: it opens with O_NOFOLLOW and
// falls back to standard error), and rename it to path.O in its directory.
bool file_rotates(const std::string& path) {
  struct stat file {};
  if (lstat(path.c_str(), &file) == 0 && (!S_ISREG(file.st_mode) || access(path.c_str(), W_OK) != 0)) return false;
  const size_t slash = path.rfind('/');
  const std::string directoryPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat directory {};
  if (stat(directoryPath.c_str(), &directory) != 0 || access(directoryPath.c_str(), W_OK | X_OK) != 0) return false;
  return may_replace(path, directory) && may_replace(path + ".O", directory);
}

}  // namespace

bool log_rotation_possible(const char* logFile) {
  // (PAPPL's default: pappl<pid>.log in its temporary directory; syslog has nothing to rotate.)
  if (logFile == nullptr)
    return file_rotates(std::string(papplGetTempDir()) + "/pappl" + std::to_string(getpid()) + ".log");
  if (std::strcmp(logFile, "syslog") == 0) return true;
  if (std::strcmp(logFile, "-") == 0) return false;
  return file_rotates(logFile);
}

void keep_log_unrotated(pappl_system_t* system, pappl_loglevel_t level) {
  papplSystemSetMaxLogSize(system, 0);
  papplSystemSetLogLevel(system, level);
  papplLog(system, PAPPL_LOGLEVEL_INFO, "Starting log, never rotated: it cannot be renamed (standard error, or a file "
                                        "in a directory the server may not write).");
}

}  // namespace app
