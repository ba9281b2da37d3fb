// Running the filters on bad input: bounded runs and what a run must never show.
#include "hostile_support.h"

namespace hostile {

// The test builds of both filters.
std::string program_path(Program program) { return program == Program::Zpl ? ZPL_FILTER : TSPL_FILTER; }

// timeout(1) sends TERM after the bound and KILL 5 s later.
testing_support::ProcessResult run_bounded(const std::string& program, const std::vector<std::string>& args,
                                           const testing_support::EnvChanges& env, const std::string& input,
                                           testing_support::StdoutTo stdoutTo) {
  std::vector<std::string> bounded = {"-k", "5", std::to_string(kRunSeconds), program};
  bounded.insert(bounded.end(), args.begin(), args.end());
  return testing_support::run_process("/usr/bin/timeout", bounded, env, input, stdoutTo);
}

// A signal (status 128 + n), timeout's 124, or a sanitizer's report.
std::string fault_of(const testing_support::ProcessResult& result) {
  if (result.exitStatus == 124) return "hang: still running after " + std::to_string(kRunSeconds) + " s";
  if (result.exitStatus >= 128) return "killed by signal " + std::to_string(result.exitStatus - 128);
  for (const char* report : {"Sanitizer", "runtime error:", "Segmentation fault", "Aborted"})
    if (result.err.find(report) != std::string::npos) return std::string("report in stderr: ") + report;
  return "";
}

// Written to a scratch file by the real writer, then read back.
std::string raster_bytes(const std::vector<testing_support::RasterPage>& pages, cups_mode_t mode) {
  static int serial = 0;
  const std::string path = testing_support::scratch_path("raster-" + std::to_string(++serial) + ".ras");
  testing_support::write_raster(path, pages, mode);
  return testing_support::read_file(path);
}

// Non-overlapping occurrences of needle.
size_t count_of(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

// Each label ends in one quantity/print command.
size_t label_count(Program program, const std::string& out) {
  return program == Program::Zpl ? count_of(out, "^XZ\r\n") : count_of(out, "\r\nPRINT 1,");
}

// The header lines libcups wants of every PPD, then the defaults.
std::string ppd_text(const std::string& defaults) {
  return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
         "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"QUILLON.PPD\"\n"
         "*Manufacturer: \"Quillon\"\n*Product: \"(Quillon 200)\"\n*ModelName: \"Quillon 200\"\n"
         "*ShortNickName: \"Quillon 200\"\n*NickName: \"Quillon 200\"\n*PSVersion: \"(3010.000) 0\"\n"
         "*cupsModelNumber: 7\n" +
         defaults;
}

}  // namespace hostile
