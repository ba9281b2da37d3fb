// Test fixtures: run a built program as a process and collect what it did.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {

namespace {

// Gives the child the signal state cupsd gives filters: default
// dispositions and nothing blocked. keepSigpipeIgnored leaves SIGPIPE ignored.
void reset_signals(bool keepSigpipeIgnored) {
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) signal(sig, SIG_DFL);
  if (keepSigpipeIgnored) signal(SIGPIPE, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child: applies env and replaces the process with program.
[[noreturn]] void exec_program(const std::string& program, const std::vector<std::string>& args,
                               const EnvChanges& env) {
  for (const auto& [name, value] : env) {
    if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Reads what is there on fd into text; closes fd and sets it to -1 at its end.
void drain(int& fd, std::string& text) {
  char buffer[65536];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return;
  if (got <= 0) {
    close(fd);
    fd = -1;
    return;
  }
  text.append(buffer, size_t(got));
}

// Moves bytes between the child's pipes until both output pipes close.
// Standard input is non-blocking, so a full pipe never holds up reading.
void pump(int inFd, int outFd, int errFd, const std::string& input, ProcessResult& result) {
  size_t sent = 0;
  if (input.empty()) { close(inFd); inFd = -1; }
  if (inFd >= 0) fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    if (outFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) drain(outFd, result.out);
    if (errFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) drain(errFd, result.err);
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(inFd, input.data() + sent, input.size() - sent);
      if (put > 0) sent += size_t(put);
      const bool retry = put < 0 && (errno == EAGAIN || errno == EINTR);
      if ((put <= 0 && !retry) || sent == input.size()) { close(inFd); inFd = -1; }
    }
  }
  if (inFd >= 0) close(inFd);
}

// Waits for the child and turns its status into an exit status.
int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const EnvChanges& env, const std::string& input, StdoutTo stdoutTo) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  // The test itself must outlive a child that stops reading its input.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    reset_signals(stdoutTo == StdoutTo::GonePipe);
    dup2(in[0], 0);
    dup2(err[1], 2);
    if (stdoutTo == StdoutTo::Pipe) dup2(out[1], 1);
    if (stdoutTo == StdoutTo::Closed) close(1);
    if (stdoutTo == StdoutTo::DevFull) {
      int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      close(full);
    }
    if (stdoutTo == StdoutTo::GonePipe) {
      int gone[2];
      if (pipe(gone) != 0) _exit(127);
      dup2(gone[1], 1);
      close(gone[0]);
      close(gone[1]);
    }
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    exec_program(program, args, env);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  ProcessResult result{};
  pump(in[1], out[0], err[0], input, result);
  result.exitStatus = reap(pid);
  return result;
}

RunningProcess::RunningProcess(const std::string& program, const std::vector<std::string>& args,
                               const EnvChanges& env) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    reset_signals(false);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {nothing, out[0], out[1], err[0], err[1]}) close(fd);
    exec_program(program, args, env);
  }
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

RunningProcess::~RunningProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  finish();
}

bool RunningProcess::wait_for_err(const std::string& text, int timeoutMs) {
  for (int waited = 0; result_.err.find(text) == std::string::npos; waited += 100) {
    if (errFd_ < 0 || waited >= timeoutMs) return false;
    pollfd fd{errFd_, POLLIN, 0};
    if (poll(&fd, 1, 100) > 0) drain(errFd_, result_.err);
  }
  return true;
}

void RunningProcess::read_out(size_t maxBytes) {
  if (outFd_ < 0) return;
  std::string chunk(maxBytes, '\0');
  ssize_t got = read(outFd_, chunk.data(), maxBytes);
  if (got > 0) result_.out.append(chunk.data(), size_t(got));
}

void RunningProcess::send(int signalNumber) { kill(pid_, signalNumber); }

ProcessResult RunningProcess::finish() {
  while (outFd_ >= 0 || errFd_ >= 0) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (outFd_ >= 0 && fds[0].revents != 0) drain(outFd_, result_.out);
    if (errFd_ >= 0 && fds[1].revents != 0) drain(errFd_, result_.err);
  }
  if (pid_ > 0) result_.exitStatus = reap(pid_);
  pid_ = -1;
  return result_;
}

}  // namespace testing_support
