// file: devices, only inside the directory the server was given for them.
#pragma once

#include <string>

namespace app {

// Sets the directory file: devices may write into (-o file-directory=DIR);
// false when it is no existing directory. Without one, no file: device is
// accepted.
bool set_file_directory(const char* directory);

// Whether a file: URI names a file the server may write: a plain name
// directly inside the directory, no "..", not a symbolic link, not a device
// node or anything else than a regular file when it exists. why: the reason
// when not.
bool file_uri_allowed(const char* uri, std::string& why);

// Whether the URI's scheme is file.
bool is_file_uri(const char* uri);

}  // namespace app
