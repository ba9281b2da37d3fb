// Running the filters on bad input: bounded runs and what a run must never show.
#pragma once

#include <cups/raster.h>

#include <string>
#include <vector>

#include "process.h"
#include "raster_file.h"

namespace hostile {

// Which built program a case runs.
enum class Program { Zpl, Tspl };

// The test build of program, logging to the test log directory.
std::string program_path(Program program);

// Seconds a run may take before it counts as a hang; every row here
// finishes in well under a second.
constexpr int kRunSeconds = 20;

// Runs program under a time bound (timeout kills it after kRunSeconds);
// otherwise as testing_support::run_process.
testing_support::ProcessResult run_bounded(const std::string& program, const std::vector<std::string>& args,
                                           const testing_support::EnvChanges& env = {},
                                           const std::string& input = "",
                                           testing_support::StdoutTo stdoutTo = testing_support::StdoutTo::Pipe);

// Why a finished run counts as a fault: a signal, a hang, or a sanitizer
// report. Empty when the run ended on its own.
std::string fault_of(const testing_support::ProcessResult& result);

// The bytes libcups' raster writer makes of pages in mode.
std::string raster_bytes(const std::vector<testing_support::RasterPage>& pages,
                         cups_mode_t mode = CUPS_RASTER_WRITE);

// Times needle occurs in text.
size_t count_of(const std::string& text, const std::string& needle);

// Labels in a program's output: ZPL formats end in ^XZ, TSPL blocks in PRINT.
size_t label_count(Program program, const std::string& out);

// A small PPD file with the given lines after its required header lines.
std::string ppd_text(const std::string& defaults);

}  // namespace hostile
