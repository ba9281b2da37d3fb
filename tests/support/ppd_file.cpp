// Test fixtures: small PPD files that libcups reads like a queue's PPD.
#include "ppd_file.h"

#include "raster_file.h"

namespace testing_support {

// Builds PPD text by putting a fixed header, whose last line ends in a newline, ahead of the
// caller's lines, and writes that text to a scratch path for tests that need a file.
std::string ppd_text(const std::string& extraLines) {
  return "*PPD-Adobe: \"4.3\"\n"
         "*FormatVersion: \"4.3\"\n"
         "*FileVersion: \"1.0\"\n"
         "*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n"
         "*PCFileName: \"TEST.PPD\"\n"
         "*Manufacturer: \"Test\"\n"
         "*Product: \"(Test Label)\"\n"
         "*ModelName: \"Test Label\"\n"
         "*ShortNickName: \"Test Label\"\n"
         "*NickName: \"Test Label\"\n"
         "*cupsModelNumber: 7\n" +
         extraLines;
}

std::string write_ppd(const std::string& name, const std::string& extraLines) {
  // The same path names the file written and goes back to the caller.
  std::string path = scratch_path(name);
  write_file(path, ppd_text(extraLines));
  return path;
}

}  // namespace testing_support
