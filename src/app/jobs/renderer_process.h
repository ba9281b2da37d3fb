// A renderer child process (pdftoppm), owned like a file: ending the
// object kills and reaps the child and all it started.
//
// The child is made with fork and exec rather than posix_spawn because three
// things must hold before the renderer runs a single instruction, and only
// code in the child can do them without a race:
//  - its own process group, so that one kill reaches it and its children;
//  - its address-space limit (setrlimit RLIMIT_AS; prlimit on a spawned
//    child would leave it unbounded while it starts) and a CPU-time backstop;
//  - death with the server (PR_SET_PDEATHSIG), so a killed server leaves no
//    renderer behind. (The signal follows the thread that made the child:
//    the job's thread, which always outlives it here.)
// Between fork and exec the child makes only async-signal-safe calls.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

namespace app {

// How a renderer ended.
struct RendererEnding {
  bool exitedZero = false;  // exited by itself with status 0
  bool killed = false;      // killed by us
  int signal = 0;           // the signal that ended it, when one did
};

class RendererProcess {
 public:
  // Starts arguments[0] (looked up in PATH) with arguments, standard input
  // from /dev/null, its output and messages on two pipes, memory bounded to
  // memoryBytes, CPU time to cpuSeconds.
  RendererProcess(const std::vector<std::string>& arguments, size_t memoryBytes, unsigned cpuSeconds);
  ~RendererProcess();
  RendererProcess(const RendererProcess&) = delete;
  RendererProcess& operator=(const RendererProcess&) = delete;

  bool started() const { return pid_ > 0; }
  int output() const { return output_; }      // read end of its standard output
  int messages() const { return messages_; }  // read end of its standard error

  // The processor time it has used so far (user and system), in seconds;
  // 0 when it did not start or cannot be asked.
  double cpu_seconds() const;
  // Sends SIGKILL to its whole process group (at once, no grace).

  void kill_group();
  // Closes our pipe ends and waits for it to end.
  RendererEnding wait();

 private:
  pid_t pid_ = -1;
  clockid_t cpuClock_ = 0;  // its processor-time clock, when cpuClockValid_
  bool cpuClockValid_ = false;
  int output_ = -1;
  int messages_ = -1;
  bool killed_ = false;
};

}  // namespace app
