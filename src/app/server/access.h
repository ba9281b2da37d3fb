// Who may change what: administration from this machine, or authenticated.
//
// Printing, job and printer status are open to the network. Adding,
// changing and deleting printers, the server's settings, and another
// user's jobs are for clients on this machine (the domain socket, or a
// loopback address with a Host header naming this machine: localhost, its
// host name, its addresses) and, when an authentication service is configured
// (-o auth-service=...), for users it authenticates who belong to the
// administrators' group (-o admin-group=...).
#pragma once

#include <pappl/pappl.h>

namespace app {

// Whether the client connects from this machine (domain socket or loopback).
bool is_local_client(pappl_client_t* client);

// HTTP_STATUS_CONTINUE when the client may administer the server, else the
// status that refuses it (forbidden, unauthorized, upgrade required).
http_status_t admin_access(pappl_client_t* client);

// What an IPP operation on a printer or job asks for.
enum class OperationKind { Open, JobChange, Admin };
OperationKind operation_kind(ipp_op_t op);

// Checks that our access rules replaced PAPPL's; false (with a message on
// standard error) when they did not, and the server must not start.
bool access_rules_installed();

}  // namespace app
