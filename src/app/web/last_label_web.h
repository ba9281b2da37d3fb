// The web interface's picture of the last label a printer was sent.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// Adds the printer's "Last Label" page, its PNG picture and a link to it.
void add_last_label_pages(pappl_printer_t* printer);


// The last label of a printer stream drawn as it leaves the printer, as a
// PNG file's bytes, with a one-line description; false when the stream
// holds no label that can be drawn, or one larger than maxWidthDots x
// maxLengthDots (then only described in summary: its graphic is not even
// decoded).
// A ZPL stream is drawn by the ZPL interpreter at the printer's resolution
// (dpi) on its media (mediaWidthDots x mediaLengthDots, within the bound),
// as the printer prints it; a TSPL stream by the preview reader.
bool draw_last_label(const std::vector<uint8_t>& stream, int64_t maxWidthDots, int64_t maxLengthDots,
                     std::vector<uint8_t>& png, std::string& summary, int dpi = 203, int64_t mediaWidthDots = 812,
                     int64_t mediaLengthDots = 1218);

}  // namespace app
