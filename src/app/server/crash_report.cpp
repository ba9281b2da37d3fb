#include "app/server/crash_report.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_UNDER_SANITIZER 1
#endif
#endif

namespace app {

#ifndef QUILLON_UNDER_SANITIZER
namespace {

// Writes text to standard error (the journal, or the terminal) as it is.
void say(const char* text) {
  const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Reports the signal and the stack, then dies of the signal (the handler was
// reset on entry, so raising it again ends the process).
void on_fault(int signal) {
  say("quillon-printer-app: fatal signal ");
  const char number[] = {static_cast<char>('0' + signal / 10 % 10), static_cast<char>('0' + signal % 10), '\0'};
  say(number);
  say("; backtrace:\n");
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  raise(signal);
}

}  // namespace
#endif

void report_crashes() {
#ifndef QUILLON_UNDER_SANITIZER
  // backtrace() loads libgcc on its first call: not inside the handler.
  void* warm[1];
  backtrace(warm, 1);
  struct sigaction action {};
  action.sa_handler = on_fault;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
#endif
}

}  // namespace app
