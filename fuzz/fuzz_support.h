// What the harnesses and the seed maker share: in-memory files and the page
// loop run on a byte string.
#pragma once

#include <cups/cups.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "frame/print_doc.h"
#include "frame/profile.h"

namespace fuzzing {

// An anonymous in-memory file holding a byte string; closed with the object.
class MemFile {
 public:
  explicit MemFile(const char* name);
  ~MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  // Replaces the contents and rewinds.
  void assign(const uint8_t* data, size_t size);
  int fd() const { return fd_; }
  // A path that opens the file afresh, for APIs that want a file name.
  std::string path() const;

 private:
  int fd_;
};

// A stream on /dev/null, opened once for the whole process.
FILE* null_output();

// The record after the built-in defaults, with a print mode and zlib choice.
print_doc default_doc(int16_t mode, int16_t isZlib);

// Largest gray page a harness lets through, in bytes: big enough for every
// path of the page loop, small enough to keep thousands of runs a second.
constexpr uint64_t kMaxFuzzPageBytes = uint64_t{16} << 20;

// True when no page of the raster stream in file needs a gray page beyond
// the limit; reads the stream with libcups and rewinds it.
bool pages_within(const MemFile& file, const FilterProfile& profile, uint64_t limit);

// Runs the page loop over the raster stream in file, writing labels to out.
void print_raster(const MemFile& file, const print_doc& doc, const FilterProfile& profile, FILE* out);

}  // namespace fuzzing
