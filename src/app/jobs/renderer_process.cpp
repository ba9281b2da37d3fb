// A renderer child process, owned like a file.
#include "app/jobs/renderer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace app {

namespace {

// How long a renderer may take to end once its output is done: 2 s.
constexpr int kEndTries = 100;
constexpr useconds_t kEndPollMicroseconds = 20000;

// The program's full path from PATH (found before fork: the child only execs).
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = list.find(':', start);
    const std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::string();
}

// The child's side: group, limits, death signal, descriptors, exec. Never returns.
[[noreturn]] void become_renderer(const char* program, char* const* argv, pid_t parent, int outputEnd,
                                  int messagesEnd, rlim_t memoryBytes, rlim_t cpuSeconds) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // the server died before the line above
  const struct rlimit memory = {memoryBytes, memoryBytes};
  const struct rlimit cpu = {cpuSeconds, cpuSeconds + 1};
  if (setrlimit(RLIMIT_AS, &memory) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0) _exit(127);
  const int nothing = open("/dev/null", O_RDONLY);
  if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(outputEnd, 1) < 0 || dup2(messagesEnd, 2) < 0) _exit(127);
  // PAPPL's sockets and files are not all close-on-exec: the renderer gets none.
  close_range(3, ~0U, 0);
  // Signals PAPPL ignores or handles come back to their defaults across exec.
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(program, argv, environ);
  _exit(127);
}

}  // namespace

RendererProcess::RendererProcess(const std::vector<std::string>& arguments, size_t memoryBytes,
                                 unsigned cpuSeconds) {
  if (arguments.empty()) return;
  const std::string program = find_program(arguments[0]);
  if (program.empty()) return;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int output[2], messages[2];
  if (pipe2(output, O_CLOEXEC) != 0) return;
  if (pipe2(messages, O_CLOEXEC) != 0) {
    close(output[0]);
    close(output[1]);
    return;
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0)
    become_renderer(program.c_str(), argv.data(), parent, output[1], messages[1], rlim_t(memoryBytes),
                    rlim_t(cpuSeconds));
  close(output[1]);
  close(messages[1]);
  if (pid_ < 0) {
    close(output[0]);
    close(messages[0]);
    return;
  }
  setpgid(pid_, pid_);  // (also done by the child: whichever runs first)
  cpuClockValid_ = clock_getcpuclockid(pid_, &cpuClock_) == 0;
  output_ = output[0];
  messages_ = messages[0];
}

RendererProcess::~RendererProcess() {
  if (pid_ > 0) {
    kill_group();
    wait();
  }
  if (output_ >= 0) close(output_);
  if (messages_ >= 0) close(messages_);
}

double RendererProcess::cpu_seconds() const {
  timespec used{};
  if (pid_ <= 0 || !cpuClockValid_ || clock_gettime(cpuClock_, &used) != 0) return 0;
  return double(used.tv_sec) + used.tv_nsec / 1e9;
}

void RendererProcess::kill_group() {
  if (pid_ <= 0) return;
  killed_ = true;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);  // in case it had not yet made its group
}

RendererEnding RendererProcess::wait() {
  if (output_ >= 0) close(output_);
  if (messages_ >= 0) close(messages_);
  output_ = messages_ = -1;
  RendererEnding ending;
  if (pid_ <= 0) return ending;
  // A renderer that does not end soon after its output is done is killed.
  siginfo_t info{};
  for (int tries = 0; tries < kEndTries; ++tries) {
    info.si_pid = 0;
    if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) break;
    usleep(kEndPollMicroseconds);
  }
  if (info.si_pid != pid_) kill_group();
  // Whatever the renderer started goes with it (its group lives while it is unreaped).
  kill(-pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  ending.killed = killed_;
  ending.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return ending;
}

}  // namespace app
