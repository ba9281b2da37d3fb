// The job flow both filters share, from the command line to "Exit main".
#include "frame/job_flow.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "frame/log.h"
#include "frame/output_sink.h"
#include "frame/settings.h"
#include "raster/page_loop.h"

namespace {

// Holds descriptors 0 to 2 open: one the scheduler left closed would go to
// the log file, and the labels meant for standard output with it.
void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

// Logs how the filter was started.
void log_arguments(int argc, char* argv[]) {
  WriteLog("Enter main");
  for (int i = 0; i < argc; ++i) WriteLog("argv[%d]:%s", i, argv[i]);
  WriteLog("Begin main");
}

// The job input: the file named on the command line, or standard input.
cups_file_t* open_job_input(int argc, char* argv[], const FilterProfile& profile) {
  if (argc == 6) return cupsFileStdin();
  cups_file_t* file = cupsFileOpen(argv[6], "r");
  if (profile.logJobFile != nullptr) profile.logJobFile(argv[6]);
  return file;
}

// Resolves the job settings; the option list lives only while this runs.
void resolve_settings(print_doc& doc, char* argv[], const FilterProfile& profile) {
  cups_option_t* options = nullptr;
  int count = cupsParseOptions(argv[5], 0, &options);
  set_pstops_options(doc, argv, count, options, profile);
  cupsFreeOptions(count, options);
  if (profile.logResolvedSettings != nullptr) profile.logResolvedSettings(doc);
}

}  // namespace

// One job, one pass: arguments, input, settings, pages.
int run_filter(int argc, char* argv[], const FilterProfile& profile, const char* logDirectory) {
  print_doc doc{};
  hold_standard_descriptors();
  InitLog(std::string(logDirectory) + "/" + profile.logFileName);
  log_arguments(argc, argv);
  if (argc != 6 && argc != 7) {
    WriteLog("Input param is not enough");
    std::fputs("ERROR: rastertoepson job-id user title copies options [file]\n", stderr);
    return 1;
  }
  // Labels leave in few large writes.
  static char outputBuffer[1 << 16];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

  cups_file_t* input = open_job_input(argc, argv, profile);
  resolve_settings(doc, argv, profile);
  if (input != nullptr) {
    WriteLog("cups_file is not null");
    FileSink output(stdout);
    print_bitmap(doc, input, profile, output);
    cupsFileClose(input);
  }
  WriteLog("Exit main");
  CloseLog();
  return 0;
}
