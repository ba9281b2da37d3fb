// The raw ports: the listener thread (sockets and spool files only) and the
// worker thread (every PAPPL call: the printers' settings, the jobs).
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/drivers/job_settings.h"
#include "app/drivers/label_language.h"
#include "app/jobs/stop_signal.h"
#include "app/rawport/host_queries.h"
#include "app/rawport/raw_port_socket.h"
#include "app/rawport/raw_ports.h"
#include "app/rawport/raw_route.h"
#include "app/status/status_watch.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// The limits every connection has (server options, set before the threads start).
struct RawPortLimits {
  int timeoutSeconds = 30;                   // raw-port-timeout
  unsigned long long maxBytes = 64ull << 20;  // raw-port-max-mb
};
RawPortLimits g_limits;

// Connections held at once over all ports (make_room: when they are all
// taken, the address holding the most gives one up).
constexpr size_t kMaxConnections = 1024;
constexpr size_t kHeadBytes = 8192;          // the first bytes kept to recognise the language
constexpr size_t kWriteChunk = 256 * 1024;   // spooled in pieces this large
constexpr size_t kReadChunk = 64 * 1024;     // read from one connection per turn
constexpr std::chrono::milliseconds kStopCheck(100);
constexpr std::chrono::seconds kBindRetry(10);
const char* const kSpoolPrefix = "rawport-";
const char* const kRawOwner = "raw";          // the jobs' owner

// What the listener knows of a printer with a raw port (the worker reads it
// from PAPPL).
struct PortPrinter {
  int id = 0;
  int port = 0;
  std::string name;
  const LabelLanguage* language = nullptr;
  pappl_printer_t* printer = nullptr;  // only to look up its kept status (by address, never dereferenced)
  int labelLengthDots = 0;
};

// A document received, for the worker to submit.
struct Received {
  int printerId = 0;
  std::string path;
  std::string jobName;
  const char* format = nullptr;
};

// One connection being received.
struct Connection {
  Fd socket;
  PortPrinter printer;
  std::string peer;
  std::string path;  // the spool file, once data came
  Fd file;
  std::string buffer;  // data not yet written to the file
  std::string head;
  unsigned long long length = 0;
  bool overLimit = false;
  bool spoolFailed = false;
  HostQuerySplitter splitter;
  Clock::time_point lastActivity = Clock::now();

  Connection(Fd fd, const PortPrinter& to, std::string from)
      : socket(std::move(fd)), printer(to), peer(std::move(from)), splitter(to.language->statusLanguage) {}
};

// One bound port.
struct Binding {
  PortPrinter printer;
  std::vector<Fd> sockets;
};

// What the threads share (g_mutex): the worker's reading of the settings,
// the ports bound, the documents to submit.
std::mutex g_mutex;
std::condition_variable g_workerWake;
std::vector<PortPrinter> g_wanted;  // worker -> listener
bool g_wantedChanged = false;
std::map<int, int> g_bound;         // printer id -> port bound (listener -> refusal checks)
std::deque<Received> g_toSubmit;    // listener -> worker
bool g_reconcile = true;            // a printer or setting changed
std::atomic<int> g_listenerWake{-1};  // eventfd
// Set at exit, when the system may be gone: the threads end without asking it.
std::atomic<bool> g_exiting{false};


// The ports' configuration, set once before the threads start.
struct RawPortConfig {
  pappl_system_t* system = nullptr;
  std::string spool;
  std::string hostname;  // empty: every address
};
RawPortConfig g_config;

// Whether the threads must end: the process exits, or the server stops.
bool raw_ports_must_stop() { return g_exiting.load() || server_must_stop(g_config.system); }

// Wakes the listener thread.
void wake_listener() {
  const int fd = g_listenerWake.load();
  const uint64_t one = 1;
  if (fd >= 0) (void)!write(fd, &one, sizeof one);
}

// The peer's address as text.
std::string peer_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (address.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  else if (address.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  return text;
}

// The listener: every port's sockets and connections, in one poll(2) loop.
class Listener {
 public:
  explicit Listener(int wakeFd) : wakeFd_(wakeFd) {}

  // Runs until the server stops.
  void run() {
    while (!raw_ports_must_stop()) {
      apply_wanted();
      poll_once();
      end_idle();
    }
    // The server stops: what is still being received is not a whole document.
    for (auto& connection : connections_)
      if (!connection->path.empty()) unlink(connection->path.c_str());
    connections_.clear();
    bindings_.clear();
  }

 private:
  // Binds and closes ports as the worker's reading of the settings says.
  void apply_wanted() {
    std::vector<PortPrinter> wanted;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      // (A port that could not be bound is tried again every kBindRetry.)
      const bool retry = unbound_ && Clock::now() - lastApplied_ >= kBindRetry;
      if (!g_wantedChanged && !retry) return;
      g_wantedChanged = false;
      wanted = g_wanted;
    }
    lastApplied_ = Clock::now();
    unbound_ = false;
    std::map<int, PortPrinter> byPort;
    for (const PortPrinter& printer : wanted) {
      if (printer.port <= 0) continue;
      if (!byPort.emplace(printer.port, printer).second)
        papplLog(g_config.system, PAPPL_LOGLEVEL_ERROR, "Raw port %d of printer \"%s\" is already printer \"%s\"'s.",
                 printer.port, printer.name.c_str(), byPort[printer.port].name.c_str());
    }
    for (auto it = bindings_.begin(); it != bindings_.end();) {
      const auto keep = byPort.find(it->first);
      if (keep != byPort.end() && keep->second.id == it->second.printer.id) {
        it->second.printer = keep->second;  // (its name or default label may have changed)
        ++it;
        continue;
      }
      papplLog(g_config.system, PAPPL_LOGLEVEL_INFO, "Raw port %d of printer \"%s\" closed.", it->first,
               it->second.printer.name.c_str());
      it = bindings_.erase(it);
    }
    for (const auto& [port, printer] : byPort) {
      if (bindings_.count(port) != 0) continue;
      std::string error;
      std::vector<Fd> sockets = listen_on_port(g_config.hostname, port, error);
      if (sockets.empty()) {
        papplLog(g_config.system, PAPPL_LOGLEVEL_ERROR, "Raw port %d of printer \"%s\": %s (tried again every %d s)",
                 port, printer.name.c_str(), error.c_str(), int(kBindRetry.count()));
        unbound_ = true;
        continue;
      }
      papplLog(g_config.system, PAPPL_LOGLEVEL_INFO, "Raw port %d of printer \"%s\" listening.", port,
               printer.name.c_str());
      bindings_[port] = Binding{printer, std::move(sockets)};
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_bound.clear();
    for (const auto& [port, binding] : bindings_) g_bound[binding.printer.id] = port;
  }

  // Waits for the next connection, bytes or wake, at most until the next
  // idle deadline or the stop check.
  void poll_once() {
    std::vector<pollfd> fds;
    std::vector<Binding*> listeners;  // (one per listening socket, in fds order after the wake)
    fds.push_back({wakeFd_, POLLIN, 0});
    for (auto& [port, binding] : bindings_)
      for (Fd& socket : binding.sockets) {
        fds.push_back({socket.fd, POLLIN, 0});
        listeners.push_back(&binding);
      }
    const size_t firstConnection = fds.size();
    for (auto& connection : connections_) fds.push_back({connection->socket.fd, POLLIN, 0});
    if (poll(fds.data(), nfds_t(fds.size()), int(kStopCheck.count())) <= 0) return;
    if (fds[0].revents != 0) {
      uint64_t count;
      (void)!read(wakeFd_, &count, sizeof count);
    }
    // Connections first (their indexes change once new ones are added).
    std::vector<size_t> ended;
    for (size_t i = firstConnection; i < fds.size(); ++i)
      if (fds[i].revents != 0 && !receive(*connections_[i - firstConnection])) ended.push_back(i - firstConnection);
    for (auto it = ended.rbegin(); it != ended.rend(); ++it) finish(*it);
    for (size_t i = 1; i < firstConnection; ++i)
      if (fds[i].revents & POLLIN) accept_all(fds[i].fd, listeners[i - 1]->printer);
  }

  // Accepts what is waiting on a listening socket, within the limits.
  void accept_all(int listening, const PortPrinter& printer) {
    for (int i = 0; i < 64; ++i) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      Fd socket(accept4(listening, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (socket.fd < 0) {
        // Out of descriptors: the largest holder's oldest connection makes room.
        if ((errno == EMFILE || errno == ENFILE) && make_room("")) continue;
        return;
      }
      const std::string peer = peer_text(address);
      if (connections_.size() >= kMaxConnections && !make_room(peer)) {
        papplLog(g_config.system, PAPPL_LOGLEVEL_WARN,
                 "Raw port %d: connection from %s closed (it holds the most of the %u connections).", printer.port,
                 peer.c_str(), unsigned(connections_.size()));
        continue;  // (closed by Fd)
      }
      papplLog(g_config.system, PAPPL_LOGLEVEL_DEBUG, "Raw port %d: connection from %s.", printer.port, peer.c_str());
      connections_.push_back(std::make_unique<Connection>(std::move(socket), printer, peer));
    }
  }

  // When every connection is taken: the address holding the most gives up
  // its longest silent one (ended as any connection ends: what it sent is
  // its job), unless that address is the newcomer's, who is refused. So one
  // client holding idle connections never keeps others from printing.
  bool make_room(const std::string& newcomer) {
    std::map<std::string, size_t> held;
    for (const auto& connection : connections_) ++held[connection->peer];
    const auto largest = std::max_element(held.begin(), held.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    if (largest == held.end() || largest->first == newcomer) return false;
    size_t oldest = connections_.size();
    for (size_t i = 0; i < connections_.size(); ++i)
      if (connections_[i]->peer == largest->first &&
          (oldest == connections_.size() || connections_[i]->lastActivity < connections_[oldest]->lastActivity))
        oldest = i;
    papplLog(g_config.system, PAPPL_LOGLEVEL_WARN, "Raw port %d: %s holds %u connections; its longest silent one ended.",
             connections_[oldest]->printer.port, largest->first.c_str(), unsigned(largest->second));
    finish(oldest);
    return true;
  }

  // Reads what arrived; false once the connection has ended (closed, an
  // error, or beyond the limit).
  bool receive(Connection& connection) {
    char bytes[kReadChunk];
    const ssize_t got = recv(connection.socket.fd, bytes, sizeof bytes, 0);
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (got == 0) return false;
    connection.lastActivity = Clock::now();
    std::string data;
    std::vector<HostQuery> queries;
    connection.splitter.take(bytes, size_t(got), data, queries);
    for (HostQuery query : queries) answer(connection, query);
    return keep(connection, data);
  }

  // Answers a host query from the printer's kept status.
  void answer(Connection& connection, HostQuery query) {
    const PrinterStatus status = kept_status(connection.printer.printer);
    HostAnswerFacts facts;
    facts.condition = status.condition;
    facts.offline = status.offline;
    facts.resolution = connection.printer.language->resolution;
    facts.labelLengthDots = connection.printer.labelLengthDots;
    facts.model = connection.printer.language->driverName;
    const std::string reply = host_query_answer(query, facts);
    // (A few bytes: a client that does not read them loses them.)
    if (!reply.empty()) (void)!send(connection.socket.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // Adds print data to the document; false once it is beyond the limit.
  bool keep(Connection& connection, const std::string& data) {
    if (data.empty()) return true;
    connection.length += data.size();
    if (connection.length > g_limits.maxBytes) {
      connection.overLimit = true;
      return false;
    }
    if (connection.head.size() < kHeadBytes)
      connection.head.append(data, 0, std::min(data.size(), kHeadBytes - connection.head.size()));
    connection.buffer += data;
    if (connection.buffer.size() >= kWriteChunk) spool(connection);
    return true;
  }

  // Writes the buffered data to the connection's spool file.
  void spool(Connection& connection) {
    if (connection.spoolFailed || connection.buffer.empty()) return;
    if (connection.path.empty()) {
      connection.path = spool_path(connection.printer.id);
      connection.file = Fd(open(connection.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    }
    size_t at = 0;
    while (connection.file.fd >= 0 && at < connection.buffer.size()) {
      const ssize_t put = write(connection.file.fd, connection.buffer.data() + at, connection.buffer.size() - at);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      at += size_t(put);
    }
    connection.spoolFailed = at < connection.buffer.size();
    connection.buffer.clear();
  }

  // Ends connections silent for the timeout: what they sent is their document.
  void end_idle() {
    const auto limit = std::chrono::seconds(g_limits.timeoutSeconds);
    const Clock::time_point now = Clock::now();
    for (size_t i = connections_.size(); i-- > 0;) {
      if (now - connections_[i]->lastActivity < limit) continue;
      papplLog(g_config.system, PAPPL_LOGLEVEL_INFO, "Raw port %d: %s silent for %d s (raw-port-timeout), ended.",
               connections_[i]->printer.port, connections_[i]->peer.c_str(), g_limits.timeoutSeconds);
      finish(i);
    }
  }

  // The connection has ended: its document goes to the worker as a job
  // (nothing for a connection that sent no print data).
  void finish(size_t index) {
    std::unique_ptr<Connection> connection = std::move(connections_[index]);
    connections_.erase(connections_.begin() + long(index));
    std::string rest;
    connection->splitter.finish(rest);
    if (!connection->overLimit) keep(*connection, rest);
    connection->socket = Fd();
    if (connection->length == 0) return;  // status queries only, or nothing
    spool(*connection);
    connection->file = Fd();
    ReceivedDocument document;
    document.head = reinterpret_cast<const unsigned char*>(connection->head.data());
    document.headLength = connection->head.size();
    document.length = connection->length;
    document.overLimit = connection->overLimit;
    document.endsBetweenLabels = connection->splitter.between_labels();
    document.limit = g_limits.maxBytes;
    RawRoute route = route_raw_document(*connection->printer.language, document);
    if (connection->spoolFailed && route.format != nullptr)
      route = {nullptr, PAPPL_JREASON_ABORTED_BY_SYSTEM, "The document could not be kept in the spool directory."};
    if (route.format == nullptr) {
      // (The refusal replaces the data.)
      if (!connection->path.empty()) unlink(connection->path.c_str());
      connection->path = refused_document_path(spool_path(connection->printer.id));
      if (!write_refused_document(connection->path, route)) {
        papplLog(g_config.system, PAPPL_LOGLEVEL_ERROR, "Raw port %d: cannot write %s.", connection->printer.port,
                 connection->path.c_str());
        unlink(connection->path.c_str());
        return;
      }
    }
    papplLog(g_config.system, PAPPL_LOGLEVEL_INFO, "Raw port %d: %llu bytes from %s for printer \"%s\"%s%s.",
             connection->printer.port, connection->length, connection->peer.c_str(),
             connection->printer.name.c_str(), route.format == nullptr ? ", refused: " : "", route.message.c_str());
    Received received{connection->printer.id, connection->path, "raw from " + connection->peer,
                      route.format != nullptr ? route.format : connection->printer.language->rawFormat};
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_toSubmit.push_back(std::move(received));
    }
    g_workerWake.notify_one();
  }

  // A new spool file name of the printer's.
  static std::string spool_path(int printerId) {
    static unsigned long counter = 0;  // (listener thread only)
    return g_config.spool + "/" + kSpoolPrefix + std::to_string(printerId) + "-" + std::to_string(long(time(nullptr))) +
           "-" + std::to_string(++counter) + ".prn";
  }

  const int wakeFd_;
  bool unbound_ = false;              // a wanted port could not be bound
  Clock::time_point lastApplied_;
  std::map<int, Binding> bindings_;  // by port
  std::vector<std::unique_ptr<Connection>> connections_;
};

// The job name as a string that lives as long as the server: PAPPL 1.3.1's
// papplJobCreateWithFile keeps the pointer it is given. One per client
// address (worker thread only).
const char* lasting_job_name(const std::string& name) {
  static std::set<std::string> names;
  return names.insert(name).first->c_str();
}

// The printer's default label length in its dots.
int default_length_dots(pappl_printer_t* printer, const LabelLanguage& language) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  return int(int64_t(data.media_default.size_length) * language.resolution / 2540);
}

}  // namespace

int raw_port_setting(pappl_printer_t* printer) {
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  const std::string name = std::string(kRawPortAttribute) + "-default";
  ipp_attribute_t* attr = ippFindAttribute(attrs, name.c_str(), IPP_TAG_INTEGER);
  const int port = attr != nullptr ? ippGetInteger(attr, 0) : 0;
  ippDelete(attrs);
  return port > 0 && port <= kMaxRawPort ? port : 0;
}

namespace {

// Adds a printer of ours with a raw port to the list.
void collect_port_printer(pappl_printer_t* printer, void* data) {
  const LabelLanguage* language = find_language(papplPrinterGetDriverName(printer));
  if (language == nullptr) return;
  PortPrinter entry;
  entry.port = raw_port_setting(printer);
  if (entry.port == 0) return;
  entry.id = papplPrinterGetID(printer);
  entry.name = papplPrinterGetName(printer);
  entry.language = language;
  entry.printer = printer;
  entry.labelLengthDots = default_length_dots(printer, *language);
  static_cast<std::vector<PortPrinter>*>(data)->push_back(entry);
}

// Submits a received document as a job of its printer.
void submit(const Received& received) {
  pappl_printer_t* printer = papplSystemFindPrinter(g_config.system, nullptr, received.printerId, nullptr);
  pappl_job_t* job = printer == nullptr ? nullptr
                                        : papplJobCreateWithFile(printer, kRawOwner, received.format,
                                                                 lasting_job_name(received.jobName), 0, nullptr,
                                                                 received.path.c_str());
  if (job == nullptr) {
    papplLog(g_config.system, PAPPL_LOGLEVEL_ERROR, "Raw port: no job could be made for printer %d (%s).",
             received.printerId, printer == nullptr ? "it is gone" : "PAPPL refused it");
    unlink(received.path.c_str());
    return;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Received on the raw port (%s).", received.jobName.c_str());
}

// The worker: reads the settings when they change and submits documents.
void run_worker() {
  for (;;) {
    std::deque<Received> documents;
    bool reconcile = false;
    {
      std::unique_lock<std::mutex> lock(g_mutex);
      g_workerWake.wait_for(lock, kStopCheck, [] { return g_reconcile || !g_toSubmit.empty(); });
      documents.swap(g_toSubmit);
      std::swap(reconcile, g_reconcile);
    }
    // (Documents the listener finished are submitted even while the server stops.)
    for (const Received& received : documents) submit(received);
    if (raw_ports_must_stop()) return;
    if (!reconcile) continue;
    std::vector<PortPrinter> wanted;
    papplSystemIteratePrinters(g_config.system, collect_port_printer, &wanted);
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_wanted = std::move(wanted);
      g_wantedChanged = true;
    }
    wake_listener();
  }
}

// Both threads, started once PAPPL's main loop runs; they end with the
// server (within kStopCheck) and are joined at exit.
struct RawPortThreads {
  std::thread listener, worker;
  ~RawPortThreads() {
    g_exiting.store(true);
    if (listener.joinable()) listener.join();
    if (worker.joinable()) worker.join();
  }
};
RawPortThreads g_threads;

// PAPPL's timer, once its main loop runs (papplSystemIsShutdown is true
// before): starts the threads.
bool start_threads(pappl_system_t*, void*) {
  const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) {
    papplLog(g_config.system, PAPPL_LOGLEVEL_ERROR, "Raw ports: no eventfd (%s).", std::strerror(errno));
    return false;
  }
  g_listenerWake.store(wakeFd);
  g_threads.worker = std::thread(run_worker);
  g_threads.listener = std::thread([wakeFd] { Listener(wakeFd).run(); });
  return false;  // once
}

// Room for the ports' connections: the soft descriptor limit raised to the
// hard one (up to 8192), as each connection and port holds one.
void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 8192);
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// A whole number option within bounds; false when given and not one.
bool number_option(const char* value, long low, long high, long& out) {
  if (value == nullptr) return true;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(value, &end, 10);
  if (errno != 0 || end == value || *end != '\0' || number < low || number > high) return false;
  out = number;
  return true;
}

}  // namespace

bool set_raw_port_options(int numOptions, cups_option_t* options, const char*& bad) {
  long timeout = g_limits.timeoutSeconds, megabytes = long(g_limits.maxBytes >> 20);
  if (!number_option(cupsGetOption("raw-port-timeout", numOptions, options), 1, 3600, timeout)) {
    bad = "raw-port-timeout";
    return false;
  }
  if (!number_option(cupsGetOption("raw-port-max-mb", numOptions, options), 1, 4096, megabytes)) {
    bad = "raw-port-max-mb";
    return false;
  }
  g_limits.timeoutSeconds = int(timeout);
  g_limits.maxBytes = (unsigned long long)megabytes << 20;
  return true;
}

void start_raw_ports(pappl_system_t* system, const std::string& spoolDirectory, const char* listenHostname) {
  if (!raw_port_hooks_installed())
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Raw ports: the setting's checks are not installed; ports are not checked.");
  g_config.system = system;
  g_config.spool = spoolDirectory;
  g_config.hostname = listenHostname != nullptr && std::strcmp(listenHostname, "*") != 0 ? listenHostname : "";
  raise_descriptor_limit();
  papplSystemAddTimerCallback(system, 0, 0, start_threads, nullptr);
}

void raw_ports_changed() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_reconcile = true;
  }
  g_workerWake.notify_one();
}

// The port bound for a printer now (0 when none).
int bound_port(int printerId) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto found = g_bound.find(printerId);
  return found == g_bound.end() ? 0 : found->second;
}

const std::string& raw_port_hostname() { return g_config.hostname; }

}  // namespace app
