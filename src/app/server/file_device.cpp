// file: devices, only inside the directory the server was given for them.
//
// PAPPL 1.3.1 accepts any writable path as a file: device (its
// papplDeviceIsSupported only asks access(W_OK)) and opens it following
// symbolic links, appending to regular files and opening device nodes: a
// printer added with file:///home/user/.bashrc appends each job to that
// file. So the application defines PAPPL's two entry points for the
// scheme: _papplDeviceAddFileScheme, which PAPPL calls when it first needs
// its device schemes (it registers ours instead of its own), and
// papplDeviceIsSupported, which the IPP Create-Printer operation and the
// web forms ask before a printer is created. PAPPL calls both through its
// procedure linkage table, so its calls reach these definitions.
#include "app/server/file_device.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pappl/pappl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

// The directory (resolved, no trailing slash); empty: no file: devices.
// Set once before the server starts its threads.
std::string g_directory;

// The file name a file: URI asks for inside the directory, or a reason.
bool file_name(const char* uri, std::string& path, std::string& why) {
  char scheme[32], userpass[32], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, userpass, sizeof userpass, host,
                      sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
      std::strcmp(scheme, "file") != 0) {
    why = "not a file: URI";
    return false;
  }
  if (g_directory.empty()) {
    why = "file: devices are off (the server was started without -o file-directory=DIR)";
    return false;
  }
  if (host[0] != '\0' && std::strcmp(host, "localhost") != 0) {
    why = "a file: URI names no host";
    return false;
  }
  if (char* options = std::strchr(resource, '?')) *options = '\0';
  const std::string prefix = g_directory + "/";
  const std::string asked = resource;
  const std::string name = asked.compare(0, prefix.size(), prefix) == 0 ? asked.substr(prefix.size()) : "";
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    why = "only a file directly inside " + g_directory + " may be a device";
    return false;
  }
  path = asked;
  return true;
}

// Whether what the path names now (if anything) is a regular file.
bool regular_or_absent(const std::string& path, std::string& why) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISREG(info.st_mode)) return true;
  why = S_ISLNK(info.st_mode) ? "a symbolic link is no device" : "only a regular file may be a device";
  return false;
}

// The device: opens the file (created when absent) to append, never
// through a symbolic link, never anything but a regular file.
bool open_file(pappl_device_t* device, const char* uri, const char*) {
  std::string path, why;
  if (!file_name(uri, path, why) || !regular_or_absent(path, why)) {
    papplDeviceError(device, "Refused %s: %s.", uri, why.c_str());
    return false;
  }
  // O_NONBLOCK: a FIFO put there since the check does not block the open.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    papplDeviceError(device, "Unable to open %s: %s.", path.c_str(), fd < 0 ? std::strerror(errno) : "not a regular file");
    if (fd >= 0) close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  papplDeviceSetData(device, new int(fd));
  return true;
}

// Closes the file.
void close_file(pappl_device_t* device) {
  int* fd = static_cast<int*>(papplDeviceGetData(device));
  if (fd == nullptr) return;
  close(*fd);
  delete fd;
  papplDeviceSetData(device, nullptr);
}

// Writes everything, or -1.
ssize_t write_file(pappl_device_t* device, const void* buffer, size_t bytes) {
  const int* fd = static_cast<int*>(papplDeviceGetData(device));
  if (fd == nullptr) return -1;
  const char* at = static_cast<const char*>(buffer);
  size_t left = bytes;
  while (left > 0) {
    const ssize_t written = write(*fd, at, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return -1;
    at += written;
    left -= size_t(written);
  }
  return ssize_t(bytes);
}

}  // namespace

bool set_file_directory(const char* directory) {
  char resolved[PATH_MAX];
  struct stat info {};
  if (realpath(directory, resolved) == nullptr || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  g_directory = resolved;
  if (g_directory == "/") g_directory.clear();  // (the whole file system is no directory for devices)
  return !g_directory.empty();
}

bool file_uri_allowed(const char* uri, std::string& why) {
  std::string path;
  return file_name(uri, path, why) && regular_or_absent(path, why);
}

bool is_file_uri(const char* uri) { return uri != nullptr && strncasecmp(uri, "file:", 5) == 0; }

}  // namespace app

// PAPPL's registration of the file scheme: ours instead.
extern "C" void _papplDeviceAddFileScheme(void) {
  papplDeviceAddScheme("file", PAPPL_DEVTYPE_FILE, nullptr, app::open_file, app::close_file, nullptr,
                       app::write_file, nullptr, nullptr);
}

// PAPPL's check of a device URI before a printer is created: file: URIs by
// our rule, the others as PAPPL decides.
extern "C" bool papplDeviceIsSupported(const char* uri) {
  using Check = bool (*)(const char*);
  static const Check pappl_check = reinterpret_cast<Check>(dlsym(RTLD_NEXT, "papplDeviceIsSupported"));
  if (uri == nullptr) return false;
  std::string why;
  if (app::is_file_uri(uri)) return app::file_uri_allowed(uri, why);
  return pappl_check != nullptr && pappl_check(uri);
}
