// The server's state file: printers, their settings and defaults, kept
// across restarts.
//
// PAPPL 1.3.1 writes the state itself but leaves out two settings a label
// printer needs: print-speed-default (never written, although read back) and
// printer-darkness-configured when it is 0. After each save they are added
// to each printer's section, where PAPPL's loader reads them.
#include "app/server/app_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/server/app_system.h"

namespace app {

namespace {

// The settings PAPPL leaves out, per printer id.
struct LeftOut {
  int speedDefault;
  int darknessConfigured;
};

void collect_left_out(pappl_printer_t* printer, void* data) {
  pappl_pr_driver_data_t driver;
  papplPrinterGetDriverData(printer, &driver);
  (*static_cast<std::map<int, LeftOut>*>(data))[papplPrinterGetID(printer)] = {driver.speed_default,
                                                                             driver.darkness_configured};
}

// The id="N" of a "<Printer ...>" line, or -1.
int printer_id(const std::string& line) {
  const size_t at = line.find(" id=\"");
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 5);
}

// Writes the text to a file only its owner may read (0600, whatever the
// umask; never through a symbolic link).
bool write_private(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) done += size_t(written);
  }
  return close(fd) == 0 && ok;
}

// Makes the state file private before PAPPL writes it: PAPPL (cupsFileOpen
// "w") creates it 0666 less the umask and keeps an existing file's mode.
bool make_private(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = fchmod(fd, 0600) == 0;
  close(fd);
  return ok;
}

// Adds the left-out settings after each printer's opening line.
void add_left_out(const std::string& path, const std::map<int, LeftOut>& settings) {
  std::ifstream in(path);
  if (!in) return;
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    out << line << '\n';
    if (line.compare(0, 9, "<Printer ") != 0) continue;
    auto found = settings.find(printer_id(line));
    if (found == settings.end()) continue;
    out << "print-speed-default " << found->second.speedDefault << '\n';
    out << "printer-darkness-configured " << found->second.darknessConfigured << '\n';
  }
  in.close();
  const std::string temp = path + ".tmp";
  const std::string text = out.str();
  if (!write_private(temp, text)) {
    unlink(temp.c_str());
    return;
  }
  std::rename(temp.c_str(), path.c_str());
}

// PAPPL's save callback: PAPPL's own state, then what it leaves out.
bool save_state(pappl_system_t* system, void*) {
  const std::string path = state_file_path();
  if (path.empty() || !make_private(path) || !papplSystemSaveState(system, path.c_str())) return false;
  std::map<int, LeftOut> settings;
  papplSystemIteratePrinters(system, collect_left_out, &settings);
  add_left_out(path, settings);
  return true;
}

}  // namespace

std::string config_directory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config != '\0') return config;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    const std::string dir = std::string(home) + "/.config";
    mkdir(dir.c_str(), 0700);
    return dir;
  }
  return "";
}

std::string state_file_path() {
  const std::string file = std::string(kAppName) + ".state";
  if (getuid() == 0) return "/var/lib/" + file;
  const std::string dir = config_directory();
  return dir.empty() ? "" : dir + "/" + file;
}

bool keep_state(pappl_system_t* system) {
  const std::string path = state_file_path();
  if (path.empty()) {
    std::fprintf(stderr, "%s: Neither HOME nor XDG_CONFIG_HOME is set: nowhere private to keep the server's state; "
                         "set one of them.\n", kAppName);
    return false;
  }
  papplSystemLoadState(system, path.c_str());
  papplSystemSetSaveCallback(system, save_state, nullptr);
  return true;
}

}  // namespace app
