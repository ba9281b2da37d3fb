// rastertoQuillonTSC200: CUPS raster to TSPL for 203 dpi label printers.
#include "frame/job_flow.h"
#include "tspl/tspl_profile.h"

int main(int argc, char* argv[]) { return run_filter(argc, argv, tspl::profile(), QUILLON_LOG_DIR); }
