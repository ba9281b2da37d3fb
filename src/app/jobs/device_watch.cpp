// Writes to a socket printer that notice a cancel, the server stopping and a
// printer that stopped taking data (see device_watch.h).
#include "app/jobs/device_watch.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "app/jobs/stop_signal.h"

extern "C" ssize_t papplDeviceWrite(pappl_device_t* device, const void* buffer, size_t bytes);
extern "C" void papplDeviceClose(pappl_device_t* device);

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for a writable socket lasts before looking again.
constexpr int kWaitMs = 100;
// How long a printer takes nothing before a cancel or the server's stop cuts the write.
constexpr auto kCutAfter = std::chrono::seconds(1);
// How long a new connection to the printer may take (it answered before).
constexpr auto kConnectFor = std::chrono::seconds(10);

std::atomic<int> g_stallSeconds{300};
std::atomic<int> g_leftForRestart{0};

// A socket device: the descriptor PAPPL writes to, and its URI to connect again.
struct Watched {
  int fd = -1;
  std::string uri;
  bool reset = false;  // the connection was dropped: connect again before writing
};

std::mutex g_lock;
std::map<pappl_device_t*, Watched> g_devices;  // under g_lock; a copy is used outside

thread_local pappl_job_t* t_job = nullptr;
thread_local bool t_explained = false;

// The descriptor of a PAPPL 1.3.1 socket device: its device data is the
// library's _pappl_socket_t, whose first member is the connection's
// descriptor (device-network.c). Checked to be a connected stream socket;
// -1 otherwise (the device is then left to PAPPL).
int socket_descriptor(pappl_device_t* device) {
  const int* data = static_cast<const int*>(papplDeviceGetData(device));
  if (data == nullptr) return -1;
  const int fd = data[0];
  struct stat info {};
  int type = 0;
  socklen_t typeLength = sizeof type;
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) ||
      getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
    return -1;
  return fd;
}

// The record of a watched device, copied; false when the device is not watched.
bool watched(pappl_device_t* device, Watched& out) {
  std::lock_guard<std::mutex> lock(g_lock);
  const auto found = g_devices.find(device);
  if (found == g_devices.end()) return false;
  out = found->second;
  return true;
}

// Notes whether the device's connection was dropped.
void set_reset(pappl_device_t* device, bool reset) {
  std::lock_guard<std::mutex> lock(g_lock);
  const auto found = g_devices.find(device);
  if (found != g_devices.end()) found->second.reset = reset;
}

// Makes the connection drop what it has not sent when it closes (a reset,
// not the rest of a label delivered later).
void drop_unsent_on_close(int fd) {
  struct linger now {};
  now.l_onoff = 1;
  now.l_linger = 0;
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

// Drops the connection now and puts an unconnected socket in its place, so
// that the descriptor PAPPL holds stays valid (its writes fail until the
// next one connects again).
void reset_connection(pappl_device_t* device, int fd) {
  drop_unsent_on_close(fd);
  const int spare = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (spare >= 0) {
    dup2(spare, fd);  // (closes the connection: a reset)
    close(spare);
  } else {
    shutdown(fd, SHUT_RDWR);
  }
  set_reset(device, true);
}

// Whether the job's thread must stop waiting (its cancel or the server's stop).
bool must_give_up(pappl_job_t* job) {
  if (job != nullptr && papplJobIsCanceled(job)) return true;
  return stop_signal_received() || (job != nullptr && job_must_stop(job));
}

// Connects again to the printer of the URI onto the same descriptor number.
bool connect_again(pappl_device_t* device, const Watched& record, pappl_job_t* job) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, record.uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return false;
  char service[16];
  std::snprintf(service, sizeof service, "%d", port > 0 ? port : 9100);
  http_addrlist_t* list = httpAddrGetList(host, AF_UNSPEC, service);
  if (list == nullptr) return false;
  int fd = -1;
  const auto deadline = Clock::now() + kConnectFor;
  while (fd < 0 && Clock::now() < deadline && !must_give_up(job)) {
    int cancel = 0;
    if (httpAddrConnect2(list, &fd, kWaitMs, &cancel) != nullptr) break;
    fd = -1;
    poll(nullptr, 0, kWaitMs);  // (a refused connection fails at once: not a busy loop)
  }
  httpAddrFreeList(list);
  if (fd < 0) return false;
  const bool placed = dup2(fd, record.fd) == record.fd;
  close(fd);
  if (!placed) return false;
  set_reset(device, false);
  if (job != nullptr) papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Connected to the printer again.");
  return true;
}

// Ends the job after the printer took nothing for the stall time-out.
void end_stalled(pappl_job_t* job, int seconds, size_t sent, size_t total) {
  if (job == nullptr) return;
  papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
  papplJobSetMessage(job,
                     "The printer took no data for %d s (device-stall-seconds): the job was stopped and the rest of "
                     "its data dropped.",
                     seconds);
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The printer took no data for %d s (%zu of %zu bytes of a write sent).",
              seconds, sent, total);
  t_explained = true;
}

// Leaves the job, processing, to the next start: waits here until the
// server has ended (server_stop.cpp ends it without waiting for this thread).
[[noreturn]] void leave_for_restart(pappl_job_t* job, int fd) {
  drop_unsent_on_close(fd);
  if (job != nullptr)
    papplLogJob(job, PAPPL_LOGLEVEL_INFO,
                "The printer takes no data and the server stops: the job is printed again at the next start.");
  ++g_leftForRestart;
  for (;;) pause();
}

// Sends all of the bytes without blocking; waits for the socket to be
// writable, noticing the job's cancel, the server's stop and a stall.
ssize_t watched_write(pappl_device_t* device, const Watched& record, const void* buffer, size_t bytes) {
  pappl_job_t* job = t_job;
  t_explained = false;
  if (record.reset && !connect_again(device, record, job)) {
    errno = EIO;
    return -1;
  }
  const uint8_t* data = static_cast<const uint8_t*>(buffer);
  size_t sent = 0;
  auto progress = Clock::now();
  bool waitNoted = false;  // (the log says once per wait that the printer takes nothing)
  while (sent < bytes) {
    const ssize_t n = send(record.fd, data + sent, bytes - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
      progress = Clock::now();
      waitNoted = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const int error = errno;
      set_reset(device, true);  // (the printer closed it: the next job connects again)
      errno = error;
      return -1;
    }
    pollfd writable{record.fd, POLLOUT, 0};
    poll(&writable, 1, kWaitMs);
    const auto idle = Clock::now() - progress;
    if (idle < kCutAfter) continue;
    if (!waitNoted && job != nullptr)
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The printer takes no data: waiting up to %d s (device-stall-seconds).",
                  g_stallSeconds.load());
    waitNoted = true;
    if (job != nullptr && papplJobIsCanceled(job)) {
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Canceled while the printer took no data: the rest is dropped.");
      reset_connection(device, record.fd);
      errno = ECANCELED;
      return -1;
    }
    if (stop_signal_received() || (job != nullptr && job_must_stop(job))) leave_for_restart(job, record.fd);
    const int stall = g_stallSeconds.load();
    if (idle >= std::chrono::seconds(stall)) {
      end_stalled(job, stall, sent, bytes);
      reset_connection(device, record.fd);
      errno = ETIMEDOUT;
      return -1;
    }
  }
  return ssize_t(sent);
}

}  // namespace

bool set_device_stall_seconds(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long seconds = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || seconds < 1 || seconds > 86400) return false;
  g_stallSeconds.store(int(seconds));
  return true;
}

void note_device_opened(pappl_device_t* device, const char* uri) {
  if (device == nullptr || uri == nullptr || std::strncmp(uri, "socket://", 9) != 0) return;
  const int fd = socket_descriptor(device);
  if (fd < 0) return;
  std::lock_guard<std::mutex> lock(g_lock);
  g_devices[device] = Watched{fd, uri, false};
}

DeviceWriteScope::DeviceWriteScope(pappl_job_t* job) : previous_(t_job) { t_job = job; }

DeviceWriteScope::~DeviceWriteScope() { t_job = previous_; }

bool device_failure_explained() { return t_explained; }

int jobs_left_for_restart() { return g_leftForRestart.load(); }

bool device_watch_installed() {
  if (dlsym(RTLD_DEFAULT, "papplDeviceWrite") == reinterpret_cast<void*>(&papplDeviceWrite) &&
      dlsym(RTLD_DEFAULT, "papplDeviceClose") == reinterpret_cast<void*>(&papplDeviceClose))
    return true;
  std::fprintf(stderr, "quillon-printer-app: PAPPL's device writes are not this application's; refusing to start.\n");
  return false;
}

}  // namespace app

// PAPPL's device write: a watched socket device is written here (PAPPL's
// buffer, filled only by PAPPL's own printf-style calls, is flushed first to
// keep the order); any other device as PAPPL does.
extern "C" ssize_t papplDeviceWrite(pappl_device_t* device, const void* buffer, size_t bytes) {
  using Write = ssize_t (*)(pappl_device_t*, const void*, size_t);
  static const Write pappl_write = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "papplDeviceWrite"));
  app::Watched record;
  if (device != nullptr && app::watched(device, record)) {
    papplDeviceFlush(device);
    return app::watched_write(device, record, buffer, bytes);
  }
  return pappl_write != nullptr ? pappl_write(device, buffer, bytes) : -1;
}

// PAPPL's device close: forgets the device first (its address may be reused).
extern "C" void papplDeviceClose(pappl_device_t* device) {
  using Close = void (*)(pappl_device_t*);
  static const Close pappl_close = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "papplDeviceClose"));
  {
    std::lock_guard<std::mutex> lock(app::g_lock);
    app::g_devices.erase(device);
  }
  if (pappl_close != nullptr) pappl_close(device);
}
