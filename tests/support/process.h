// Test fixtures: run a built program as a process and collect what it did.
#pragma once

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

// Runs program with args (argv[0] is program itself), feeding input on
// standard input. With closeStdout the child's standard output is closed.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const EnvChanges& env = {}, const std::string& input = "",
                          bool closeStdout = false);

}  // namespace testing_support
