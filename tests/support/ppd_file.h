// Test fixtures: small PPD files that libcups reads like a queue's PPD.
#pragma once

#include <string>

namespace testing_support {

// A minimal valid PPD with the given extra lines (each ending in "\n").
std::string ppd_text(const std::string& extraLines);

// Writes ppd_text(extraLines) to a fresh scratch file and returns its path.
std::string write_ppd(const std::string& name, const std::string& extraLines);

}  // namespace testing_support
