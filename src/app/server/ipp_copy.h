// Copies of IPP attributes that share no collection with their source.
#pragma once

namespace app {

// Whether this application's ippCopyAttributes is the one PAPPL calls
// (false: it says so on standard error).
bool ipp_copy_installed();

}  // namespace app
