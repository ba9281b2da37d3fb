// The ZPL page writer: one label format per page.
#pragma once

#include "frame/output_sink.h"
#include "frame/print_doc.h"
#include "frame/profile.h"

// Makes the page bitmap, encodes it as Z64 and writes one complete label
// format to out. False, with nothing written, when memory is short.
bool write_zpl_label(const print_doc& doc, PageImage& page, OutputSink& out);
