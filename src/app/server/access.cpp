// Who may change what: administration from this machine, or authenticated.
//
// PAPPL 1.3.1 falls short in four ways, each reproduced against Debian's
// library:
// - without an authentication service its web interface authorizes every
//   client (papplClientHTMLAuthorize returns true): anyone on the network
//   could add printers with any device URI, change or delete them;
// - printer and job operations (Disable-/Enable-Printer,
//   Cancel-Current-Job, Cancel-Job of another user's job) are authorized
//   for remote clients whenever no authentication service is configured;
//   with one, PAPPL asks for a password even to print;
// - the printer page's buttons (hold new jobs, pause, resume) act on a POST
//   without asking for authorization;
// - its group check reads getgrouplist()'s result as an error on glibc, so
//   only users whose primary group is the administrators' group passed
//   (fixed upstream in 1.4.7); its access password accepts any password
//   (fixed upstream in 1.4.8), so none is offered (see app_system.cpp);
// - its Host check (_papplClientProcessHTTP in client.c) lets through any
//   name that starts with a digit or a bracket, or ends in ".local": a web
//   page a local user opens can make the browser send its requests to
//   127.0.0.1 under the page's own name (DNS rebinding) and read the
//   answers, the forms' session tokens too. So administration from a
//   loopback address is for requests whose Host names this machine
//   (host_names_this_machine).
//
// PAPPL offers no hook in front of these decisions (its operation callback
// sees only operations it does not know), so the application defines the
// library's own authorization functions; PAPPL calls them through its
// procedure linkage table, so the dynamic linker binds its calls to these
// definitions. access_rules_installed() checks that this took effect.
// PAM checking stays PAPPL's (_papplClientIsAuthorizedForGroup).
#include "app/server/access.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <grp.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// PAPPL's own check (exported by libpappl 1.3.1, not declared in its
// headers): local socket, encryption, Basic authentication through PAM.
extern "C" http_status_t _papplClientIsAuthorizedForGroup(pappl_client_t* client, bool allow_remote, const char* group,
                                                         gid_t groupid);
// PAPPL's functions this application defines (here and in file_device.cpp).
extern "C" bool _papplPrinterIsAuthorized(pappl_client_t* client);
extern "C" void _papplPrinterWebHome(pappl_client_t* client, pappl_printer_t* printer);
extern "C" void _papplDeviceAddFileScheme(void);

namespace app {

namespace {

// The user name of a Basic Authorization header; empty when there is none.
std::string basic_user(pappl_client_t* client) {
  const char* field = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_AUTHORIZATION);
  if (field == nullptr || std::strncmp(field, "Basic ", 6) != 0) return "";
  char decoded[512];
  int length = sizeof decoded;
  httpDecode64_2(decoded, &length, field + 6);
  const char* colon = std::strchr(decoded, ':');
  return colon == nullptr ? "" : std::string(decoded, size_t(colon - decoded));
}

// Whether the user belongs to the group, as primary or supplementary group.
bool in_group(const std::string& user, const char* group) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  struct group gr {};
  struct group* groupFound = nullptr;
  std::vector<char> groupBuffer(65536);
  if (getgrnam_r(group, &gr, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 || groupFound == nullptr)
    return false;
  int count = 0;
  getgrouplist(user.c_str(), pw.pw_gid, nullptr, &count);  // (asks for the count)
  std::vector<gid_t> groups(size_t(count) + 1);
  if (getgrouplist(user.c_str(), pw.pw_gid, groups.data(), &count) < 0) return false;
  for (int i = 0; i < count; ++i)
    if (groups[size_t(i)] == gr.gr_gid) return true;
  return false;
}

// A remote client authenticated by PAPPL's PAM check, then our group check.
http_status_t authenticated_admin(pappl_client_t* client) {
  const http_status_t code = _papplClientIsAuthorizedForGroup(client, false, nullptr, gid_t(-1));
  if (code != HTTP_STATUS_CONTINUE) return code;
  const std::string user = basic_user(client);
  if (user.empty()) return HTTP_STATUS_UNAUTHORIZED;
  char group[256] = "";
  papplSystemGetAdminGroup(papplClientGetSystem(client), group, sizeof group);
  if (group[0] != '\0' && !in_group(user, group)) {
    papplLogClient(client, PAPPL_LOGLEVEL_WARN, "User \"%s\" is not in the administrators' group.", user.c_str());
    return HTTP_STATUS_FORBIDDEN;
  }
  papplClientSetUsername(client, user.c_str());
  return HTTP_STATUS_CONTINUE;
}

// The name a client gives itself: the authenticated user, else the
// requesting-user-name it sent, else "guest" (as PAPPL names the owner).
std::string requesting_user(pappl_client_t* client) {
  if (const char* user = papplClientGetUsername(client)) return user;
  ipp_attribute_t* attr = ippFindAttribute(papplClientGetRequest(client), "requesting-user-name", IPP_TAG_NAME);
  const char* name = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
  return name != nullptr ? name : "guest";
}

// Whether the client asks for a job of its own (by the name it gives: without
// authentication, a client's name is what it says it is).
bool owns_job(pappl_client_t* client) {
  pappl_job_t* job = papplClientGetJob(client);
  if (job == nullptr) return true;  // (no job: PAPPL answers not-found itself)
  const char* owner = papplJobGetUsername(job);
  return owner == nullptr || requesting_user(client) == owner;
}

// Access to a printer or job operation.
http_status_t printer_access(pappl_client_t* client) {
  switch (operation_kind(papplClientGetOperation(client))) {
    case OperationKind::Open: return HTTP_STATUS_CONTINUE;
    case OperationKind::JobChange: return owns_job(client) ? HTTP_STATUS_CONTINUE : admin_access(client);
    case OperationKind::Admin: break;
  }
  return admin_access(client);
}

// Whether two host names are the same (case aside, and a final dot).
bool same_host_name(std::string name, std::string other) {
  for (std::string* text : {&name, &other})
    if (!text->empty() && text->back() == '.') text->pop_back();
  if (name.empty() || name.size() != other.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(other[i])))
      return false;
  return true;
}

// The names this machine goes by: localhost, its host name as PAPPL states
// it (server-hostname, or the ".local" name) and as the kernel has it.
bool names_this_machine(pappl_client_t* client, const std::string& name) {
  char systemName[256] = "";
  papplSystemGetHostName(papplClientGetSystem(client), systemName, sizeof systemName);
  char kernelName[256] = "";
  if (gethostname(kernelName, sizeof kernelName - 1) != 0) kernelName[0] = '\0';
  const std::string kernelLocal =
      kernelName[0] != '\0' ? std::string(kernelName, std::strcspn(kernelName, ".")) + ".local" : "";
  const std::string ownNames[] = {"localhost", systemName, kernelName, kernelLocal};
  for (const std::string& own : ownNames)
    if (same_host_name(name, own)) return true;
  return false;
}

// Whether an address is one of this machine's: loopback, or an address of
// one of its interfaces (read at each request: addresses come and go).
bool is_own_address(const in_addr* v4, const in6_addr* v6) {
  if (v4 != nullptr && (ntohl(v4->s_addr) >> 24) == 127) return true;
  if (v6 != nullptr && IN6_IS_ADDR_LOOPBACK(v6)) return true;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool own = false;
  for (const ifaddrs* entry = list; entry != nullptr && !own; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    if (v4 != nullptr && entry->ifa_addr->sa_family == AF_INET)
      own = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == v4->s_addr;
    if (v6 != nullptr && entry->ifa_addr->sa_family == AF_INET6)
      own = IN6_ARE_ADDR_EQUAL(&reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr, v6);
  }
  freeifaddrs(list);
  return own;
}

// Whether a Host value without its port is an IPv4 address of this machine,
// in any of the numeric forms inet_aton reads (127.0.0.1, 127.1, 0x7f000001).
bool is_own_ipv4(const std::string& host) {
  if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEFxX.") != std::string::npos) return false;
  in_addr v4 {};
  return inet_aton(host.c_str(), &v4) != 0 && is_own_address(&v4, nullptr);
}

// Whether the inside of a bracketed Host value ("::1", "fe80::1%25eth0") is
// an IPv6 address of this machine, or an IPv4-mapped one.
bool is_own_ipv6(std::string literal) {
  literal = literal.substr(0, literal.find('%'));  // (the zone: any interface of ours)
  in6_addr v6 {};
  if (inet_pton(AF_INET6, literal.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    in_addr v4 {};
    std::memcpy(&v4.s_addr, v6.s6_addr + 12, 4);
    return is_own_address(&v4, nullptr);
  }
  return is_own_address(nullptr, &v6);
}

// Whether the request's Host header names this machine: one of its names or
// addresses, with an optional port. Names are compared, never looked up: a
// rebinding attacker's name resolves to 127.0.0.1 too.
bool host_names_this_machine(pappl_client_t* client) {
  const char* field = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_HOST);
  std::string host = field != nullptr ? field : "";
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return false;
    const std::string rest = host.substr(close + 1);
    if (!rest.empty() && (rest[0] != ':' || rest.find_first_not_of("0123456789", 1) != std::string::npos))
      return false;
    return is_own_ipv6(host.substr(1, close - 1));
  }
  const size_t colon = host.find(':');
  if (colon != std::string::npos) {
    if (host.find_first_not_of("0123456789", colon + 1) != std::string::npos) return false;
    host.resize(colon);
  }
  return is_own_ipv4(host) || names_this_machine(client, host);
}

// Whether the client connects over the domain socket, which no web page can reach.
bool is_domain_socket_client(pappl_client_t* client) {
  return httpAddrFamily(httpGetAddress(papplClientGetHTTP(client))) == AF_LOCAL;
}

// Refuses a web request with the status; false so callers stop.
bool refuse(pappl_client_t* client, http_status_t code) {
  papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Administration refused to %s (%s).", papplClientGetHostName(client),
                 httpStatus(code));
  papplClientRespond(client, code, nullptr, nullptr, 0, 0);
  return false;
}

}  // namespace

bool is_local_client(pappl_client_t* client) {
  // (httpAddrLocalhost: the domain socket, 127.0.0.0/8 and ::1.)
  return httpAddrLocalhost(httpGetAddress(papplClientGetHTTP(client))) != 0;
}

http_status_t admin_access(pappl_client_t* client) {
  if (is_local_client(client)) {
    if (is_domain_socket_client(client) || host_names_this_machine(client)) return HTTP_STATUS_CONTINUE;
    papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Administration refused: Host \"%s\" is none of this machine's names.",
                   httpGetField(papplClientGetHTTP(client), HTTP_FIELD_HOST));
    return HTTP_STATUS_FORBIDDEN;
  }
  if (papplSystemGetAuthService(papplClientGetSystem(client)) == nullptr) return HTTP_STATUS_FORBIDDEN;
  return authenticated_admin(client);
}

OperationKind operation_kind(ipp_op_t op) {
  static const struct {
    ipp_op_t op;
    OperationKind kind;
  } kKinds[] = {
      // Printing and status.
      {IPP_OP_PRINT_JOB, OperationKind::Open},
      {IPP_OP_VALIDATE_JOB, OperationKind::Open},
      {IPP_OP_CREATE_JOB, OperationKind::Open},
      {IPP_OP_GET_JOBS, OperationKind::Open},
      {IPP_OP_GET_JOB_ATTRIBUTES, OperationKind::Open},
      {IPP_OP_GET_PRINTER_ATTRIBUTES, OperationKind::Open},
      {IPP_OP_IDENTIFY_PRINTER, OperationKind::Open},
      {IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, OperationKind::Open},
      {IPP_OP_CREATE_JOB_SUBSCRIPTIONS, OperationKind::Open},
      {IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES, OperationKind::Open},
      {IPP_OP_GET_SUBSCRIPTIONS, OperationKind::Open},
      {IPP_OP_RENEW_SUBSCRIPTION, OperationKind::Open},
      {IPP_OP_CANCEL_SUBSCRIPTION, OperationKind::Open},
      {IPP_OP_GET_NOTIFICATIONS, OperationKind::Open},
      // A job: its owner, or an administrator.
      {IPP_OP_SEND_DOCUMENT, OperationKind::JobChange},
      {IPP_OP_CLOSE_JOB, OperationKind::JobChange},
      {IPP_OP_CANCEL_JOB, OperationKind::JobChange},
      {IPP_OP_HOLD_JOB, OperationKind::JobChange},
      {IPP_OP_RELEASE_JOB, OperationKind::JobChange},
  };
  for (const auto& known : kKinds)
    if (known.op == op) return known.kind;
  return OperationKind::Admin;  // everything else (Disable-Printer, Cancel-Current-Job, ...)
}

bool access_rules_installed() {
  // Each definition below must be the one the dynamic linker gives PAPPL.
  static const struct {
    const char* name;
    void* ours;
  } kOverrides[] = {
      {"papplClientHTMLAuthorize", reinterpret_cast<void*>(&papplClientHTMLAuthorize)},
      {"papplClientIsAuthorized", reinterpret_cast<void*>(&papplClientIsAuthorized)},
      {"_papplPrinterIsAuthorized", reinterpret_cast<void*>(&_papplPrinterIsAuthorized)},
      {"_papplPrinterWebHome", reinterpret_cast<void*>(&_papplPrinterWebHome)},
      {"_papplDeviceAddFileScheme", reinterpret_cast<void*>(&_papplDeviceAddFileScheme)},
      {"papplDeviceIsSupported", reinterpret_cast<void*>(&papplDeviceIsSupported)},
  };
  for (const auto& override : kOverrides) {
    if (dlsym(RTLD_DEFAULT, override.name) != override.ours) {
      std::fprintf(stderr, "quillon-printer-app: access rules not installed (%s); refusing to start.\n", override.name);
      return false;
    }
  }
  return true;
}

}  // namespace app

// PAPPL's administration check (IPP system and printer operations).
extern "C" http_status_t papplClientIsAuthorized(pappl_client_t* client) {
  return client == nullptr ? HTTP_STATUS_BAD_REQUEST : app::admin_access(client);
}

// PAPPL's web interface check, for every settings page (and ours). No
// access password: PAPPL 1.3.1 accepts any.
extern "C" bool papplClientHTMLAuthorize(pappl_client_t* client) {
  if (client == nullptr) return false;
  const http_status_t code = app::admin_access(client);
  return code == HTTP_STATUS_CONTINUE || app::refuse(client, code);
}

// PAPPL's printer and job operation check (responds itself when refused).
extern "C" bool _papplPrinterIsAuthorized(pappl_client_t* client) {
  const http_status_t code = app::printer_access(client);
  if (code == HTTP_STATUS_CONTINUE) return true;
  papplClientRespond(client, code, nullptr, nullptr, 0, 0);
  return false;
}

// PAPPL's printer page: its buttons (hold, release, pause, resume, test
// page) act on a POST without asking; a POST is administration.
extern "C" void _papplPrinterWebHome(pappl_client_t* client, pappl_printer_t* printer) {
  using Page = void (*)(pappl_client_t*, pappl_printer_t*);
  static const Page pappl_page = reinterpret_cast<Page>(dlsym(RTLD_NEXT, "_papplPrinterWebHome"));
  if (papplClientGetMethod(client) == HTTP_STATE_POST && !papplClientHTMLAuthorize(client)) return;
  if (pappl_page != nullptr) pappl_page(client, printer);
}
