// The TSPL page writer: one self-contained label block per page.
#pragma once

#include "frame/output_sink.h"
#include "frame/print_doc.h"
#include "frame/profile.h"

// Writes the set-up commands, makes the page bitmap, and sends it as one
// BITMAP command (raw, or zlib when doc.isZlib is 1) followed by PRINT.
bool write_tspl_label(const print_doc& doc, PageImage& page, OutputSink& out);
