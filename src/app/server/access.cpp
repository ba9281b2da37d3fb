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
//   (fixed upstream in 1.4.8), so none is offered (see app_system.cpp).
//
// PAPPL offers no hook in front of these decisions (its operation callback
// sees only operations it does not know), so the application defines the
// library's own authorization functions; PAPPL calls them through its
// procedure linkage table, so the dynamic linker binds its calls to these
// definitions. access_rules_installed() checks that this took effect.
// PAM checking stays PAPPL's (_papplClientIsAuthorizedForGroup).
#include "app/server/access.h"

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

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
  if (is_local_client(client)) return HTTP_STATUS_CONTINUE;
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
