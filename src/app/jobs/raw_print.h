// Documents already in the printer's language, sent as they are.
#pragma once

#include <pappl/pappl.h>

namespace app {

// Sends the job's document copies times, whole each time; keeps it as the
// printer's last label for the web picture.
bool print_raw_file(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// Recognises a ZPL or TSPL document by its commands in its first bytes (for
// documents sent as application/octet-stream); null when it is neither.
const char* detect_label_format(const unsigned char* header, size_t length, void* data);

}  // namespace app
