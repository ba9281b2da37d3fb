// PDF documents: rendered by Ghostscript into 8-bit gray raster pages.
#pragma once

#include <pappl/pappl.h>

namespace app {

// PAPPL's MIME filter for application/pdf: each page of the document
// becomes one label.
bool print_pdf(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace app
