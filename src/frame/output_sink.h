// Where the page writers send printer commands.
#pragma once

#include <cstddef>
#include <cstdio>

// A byte stream towards the printer: standard output in the filters, the
// printer's device in the printer application. The first failure sticks:
// later writes are dropped, so a writer may check once, after its label.
class OutputSink {
 public:
  virtual ~OutputSink() = default;

  // Sends length bytes; false once anything has failed.
  bool write(const void* data, size_t length);
  // Sends text without its terminating zero; false once anything has failed.
  bool puts(const char* text);
  // Pushes what is buffered on to the printer (end of a label).
  bool flush();

  bool failed() const { return errorNumber_ != 0; }
  // The errno of the first failure, 0 while none.
  int error() const { return errorNumber_; }

 protected:
  // Sends length bytes (length > 0); false with errno set on failure.
  virtual bool put(const void* data, size_t length) = 0;
  // Pushes buffered bytes on; false with errno set on failure.
  virtual bool push() = 0;

 private:
  // Records the first failure.
  void fail();
  int errorNumber_ = 0;
};

// A stdio stream, the filters' standard output.
class FileSink final : public OutputSink {
 public:
  explicit FileSink(FILE* file) : file_(file) {}

 protected:
  bool put(const void* data, size_t length) override;
  bool push() override;

 private:
  FILE* file_;  // not owned
};
