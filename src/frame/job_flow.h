// The job flow both filters share, from the command line to "Exit main".
#pragma once

#include "frame/profile.h"

// Runs one job as the CUPS filter described by profile, logging to
// logDirectory. Returns the exit status: 1 for a wrong argument count and
// for a job that failed (an "ERROR:" line says why), 0 for a job printed
// whole or cancelled by SIGTERM.
int run_filter(int argc, char* argv[], const FilterProfile& profile, const char* logDirectory);
