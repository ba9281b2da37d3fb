// Fuzzes the settings resolution of both programs: job options, then the
// PPD file, as set_pstops_options reads them.
//
// The input is the option text, a zero byte, and the PPD file's body.
// Without a zero byte the whole input is the option text and "PPD" is unset.
#include <cups/cups.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/log.h"
#include "frame/settings.h"
#include "fuzz_support.h"
#include "tspl/tspl_profile.h"
#include "zpl/zpl_profile.h"

namespace {

// The options argument parsed as main parses it, freed on scope exit.
class OptionList {
 public:
  explicit OptionList(const char* text) : count_(cupsParseOptions(text, 0, &options_)) {}
  ~OptionList() { cupsFreeOptions(count_, options_); }
  OptionList(const OptionList&) = delete;
  OptionList& operator=(const OptionList&) = delete;
  int count() const { return count_; }
  cups_option_t* options() const { return options_; }

 private:
  cups_option_t* options_ = nullptr;
  int count_;
};

// Resolves one job's settings for one program, with its log lines.
void resolve(const std::string& optionText, const FilterProfile& profile) {
  char arg0[] = "filter", job[] = "12", user[] = "user", title[] = "title", copies[] = "1";
  std::string options = optionText;
  char* argv[] = {arg0, job, user, title, copies, options.data(), nullptr};
  OptionList list(options.c_str());
  print_doc doc{};
  set_pstops_options(doc, argv, list.count(), list.options(), profile);
  if (profile.logResolvedSettings != nullptr) profile.logResolvedSettings(doc);
}

}  // namespace

// Logs to /dev/null, so that every log line is formatted as in a real run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitLog("/dev/null");
  return 0;
}

// One option text and PPD body through both programs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::MemFile ppd("ppd");
  const char* text = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(data, 0, size);
  const size_t optionLength = zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - data) : size;
  const std::string optionText(text, optionLength);
  if (zero != nullptr) {
    ppd.assign(data + optionLength + 1, size - optionLength - 1);
    setenv("PPD", ppd.path().c_str(), 1);
  } else {
    unsetenv("PPD");
  }
  resolve(optionText, zpl::profile());
  resolve(optionText, tspl::profile());
  return 0;
}
