// PDF documents: rendered by pdftoppm (poppler) into 8-bit gray pages.
#pragma once

#include <pappl/pappl.h>

namespace app {

// The bounds of one PDF job's renderer (server options pdf-page-seconds,
// pdf-job-seconds, pdf-memory-mb). A job that reaches one is aborted,
// document-unprintable-error, the limit named in its job-state-message.
struct PdfLimits {
  unsigned pageSeconds = 30;  // rendering one page (a label), from the end of the last label sent
  unsigned jobSeconds = 300;  // the renderer's processor time over the whole document
  unsigned memoryMb = 512;    // the renderer's address space
};
// pdftoppm alone maps about 20 MB before it reads a byte; a 4 x 6 in page
// at 600 dpi is 8.6 MB more.
constexpr unsigned kMinRendererMemoryMb = 64;

// Sets the limits before the server runs; false (nothing changed) when one
// is zero or the memory below kMinRendererMemoryMb.
bool set_pdf_limits(const PdfLimits& limits);
const PdfLimits& pdf_limits();

// Reads the limits from the server options (-o pdf-page-seconds=N ...);
// false with the option's name in badOption when one is not a valid number.
bool set_pdf_limits_from_options(int numOptions, cups_option_t* options, const char*& badOption);

// PAPPL's MIME filter for application/pdf: each page of the document
// becomes one label.
bool print_pdf(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace app
