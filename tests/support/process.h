// Test fixtures: run a built program as a process and collect what it did.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exitStatus;      // exit code, or 128 + signal number
  std::string out;     // standard output
  std::string err;     // standard error
};

// Environment changes: a value sets the variable, nullopt unsets it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Where the child's standard output goes.
enum class StdoutTo {
  Pipe,       // collected in ProcessResult::out
  Closed,     // descriptor 1 closed
  DevFull,    // /dev/full: every write fails with ENOSPC
  GonePipe,   // a pipe whose reader has gone, SIGPIPE ignored: writes fail with EPIPE
};

// Runs program with args (argv[0] is program itself), feeding input on
// standard input while it reads standard output and error, so that a
// child that writes before it has read everything cannot stall. The child
// starts with default signal dispositions (SIGPIPE too, but for GonePipe)
// and no signal blocked, as cupsd starts filters.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const EnvChanges& env = {}, const std::string& input = "",
                          StdoutTo stdoutTo = StdoutTo::Pipe);

// A program left running while a test acts on it: standard input from
// /dev/null, standard output and error on pipes that are read only when
// the test says so (a slow printer).
class RunningProcess {
 public:
  RunningProcess(const std::string& program, const std::vector<std::string>& args, const EnvChanges& env = {});
  ~RunningProcess();  // kills and reaps a child still running
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  // Reads standard error until it holds text; false when it ended first
  // or timeoutMs passed.
  bool wait_for_err(const std::string& text, int timeoutMs = 20000);
  // Reads at most maxBytes of standard output, waiting for some to come.
  void read_out(size_t maxBytes);
  // Sends a signal to the child.
  void send(int signalNumber);
  // Reads both pipes to their end and reaps the child.
  ProcessResult finish();

 private:
  pid_t pid_;
  int outFd_;
  int errFd_;
  ProcessResult result_{};
};

}  // namespace testing_support
