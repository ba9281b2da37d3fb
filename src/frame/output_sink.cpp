// Where the page writers send printer commands.
#include "frame/output_sink.h"

#include <cerrno>
#include <cstring>

// Sends length bytes; false once anything has failed.
bool OutputSink::write(const void* data, size_t length) {
  if (failed()) return false;
  if (length > 0 && !put(data, length)) fail();
  return !failed();
}

// Sends text without its terminating zero.
bool OutputSink::puts(const char* text) { return write(text, std::strlen(text)); }

// Pushes what is buffered on to the printer.
bool OutputSink::flush() {
  if (failed()) return false;
  if (!push()) fail();
  return !failed();
}

// Records the first failure; a failure without errno still counts as one.
void OutputSink::fail() { errorNumber_ = errno != 0 ? errno : EIO; }

// Writes through the stream's buffer.
bool FileSink::put(const void* data, size_t length) {
  errno = 0;
  return std::fwrite(data, 1, length, file_) == length;
}

// Flushes the stream's buffer to its descriptor.
bool FileSink::push() {
  errno = 0;
  return std::fflush(file_) == 0;
}
