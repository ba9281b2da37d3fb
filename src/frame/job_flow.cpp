// The job flow both filters share, from the command line to "Exit main".
#include "frame/job_flow.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/cancel.h"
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
// When the file cannot be opened, openError holds the cause.
cups_file_t* open_job_input(int argc, char* argv[], const FilterProfile& profile, int& openError) {
  if (argc == 6) return cupsFileStdin();
  errno = 0;
  cups_file_t* file = cupsFileOpen(argv[6], "r");
  openError = errno;
  if (profile.logJobFile != nullptr) profile.logJobFile(argv[6]);
  return file;
}

// Says why the job file could not be opened; the job has failed.
bool report_unopened_job_file(int openError) {
  std::fprintf(stderr, "ERROR: Unable to open the job file: %s\n", std::strerror(openError != 0 ? openError : ENOENT));
  return true;
}

// Prints every page of the job input; true when the job failed.
bool print_job(const print_doc& doc, cups_file_t* input, const FilterProfile& profile) {
  WriteLog("cups_file is not null");
  FileSink output(stdout);
  const LoopEnd end = print_bitmap(doc, input, profile, output);
  cupsFileClose(input);
  if (end == LoopEnd::Cancelled) WriteLog("Job cancelled");
  return job_failed(end);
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

// One job, one pass: arguments, input, settings, pages. Every run that
// writes an "ERROR:" line exits with 1.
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

  watch_for_cancel();

  int openError = 0;
  cups_file_t* input = open_job_input(argc, argv, profile, openError);
  resolve_settings(doc, argv, profile);
  const bool failed = input == nullptr ? report_unopened_job_file(openError) : print_job(doc, input, profile);
  WriteLog("Exit main");
  CloseLog();
  return failed ? 1 : 0;
}
