// rastertoQuillonZPL200: CUPS raster to ZPL for 203 dpi label printers.
#include "frame/job_flow.h"
#include "zpl/zpl_profile.h"

int main(int argc, char* argv[]) { return run_filter(argc, argv, zpl::profile(), QUILLON_LOG_DIR); }
