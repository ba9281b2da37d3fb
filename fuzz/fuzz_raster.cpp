// Fuzzes the page loop and both page writers with arbitrary job input.
//
// Byte 0 picks the run: bit 0 the program (0 ZPL, 1 TSPL), bits 1-3 the
// print mode (0-7, so unknown modes too), bit 4 the TSPL zlib form. The
// rest is the job input, read by libcups as a raster stream.
#include <cstddef>
#include <cstdint>

#include "frame/log.h"
#include "fuzz_support.h"
#include "tspl/tspl_profile.h"
#include "zpl/zpl_profile.h"

// Logs to /dev/null, so that every log line is formatted as in a real run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitLog("/dev/null");
  return 0;
}

// One job: the selected program's page loop over the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const FilterProfile& profile = (choice & 1) != 0 ? tspl::profile() : zpl::profile();
  const print_doc doc = fuzzing::default_doc(int16_t((choice >> 1) & 7), int16_t((choice >> 4) & 1));
  static fuzzing::MemFile input("raster");
  input.assign(data + 1, size - 1);
  if (!fuzzing::pages_within(input, profile, fuzzing::kMaxFuzzPageBytes)) return -1;
  fuzzing::print_raster(input, doc, profile, fuzzing::null_output());
  return 0;
}
