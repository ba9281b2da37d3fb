// Reading a barcode command's parameters: defaults and ranges as ZPL gives them.
#include <cmath>
#include <cstdlib>

#include "label/barcode_plan.h"

namespace label::barcode_detail {

namespace {

// ZPL's limits shared by the ^B commands: ^BY's module width and ratio, bar heights.
constexpr int kMaxModuleWidth = 10;
constexpr int kMaxBarHeight = 32000;

// The value of a string of decimal digits (an optional sign), or false;
// more than nine digits read as a billion, out of every range here.
bool parse_int(const std::string& text, long& value) {
  std::size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (start == text.size() || text.find_first_not_of("0123456789", start) != std::string::npos) return false;
  if (text.size() - start > 9) {
    value = text[0] == '-' ? -1000000000L : 1000000000L;
    return true;
  }
  value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

// The parameter as written, "" when omitted.
const std::string& param(const BarcodeField& field, std::size_t index) {
  static const std::string omitted;
  return index < field.params.size() ? field.params[index] : omitted;
}

// A whole number parameter within [low, high]; the default when omitted.
bool int_param(const BarcodeField& field, std::size_t index, int fallback, int low, int high,
               const char* what, int& value, std::string& error) {
  const std::string& text = param(field, index);
  if (text.empty()) {
    value = fallback;
    return true;
  }
  long parsed = 0;
  // A decimal written where a whole number belongs counts its whole part (ZPL
  // files carry heights such as 186.966); what is not a number at all is
  // taken as omitted, as printers do (labels write ^B7N,6,4,10,N with the
  // truncation flag where the rows belong).
  std::string whole = text.substr(0, text.find('.'));
  if (!parse_int(whole, parsed)) {
    value = fallback;
    return true;
  }
  if (parsed < low || parsed > high) {
    error = std::string(what) + " " + text.substr(0, 20) + " is out of range (" + std::to_string(low) + " to " +
            std::to_string(high) + ")";
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

// A Y/N parameter; the default when omitted or unrecognised.
bool yes_param(const BarcodeField& field, std::size_t index, bool fallback) {
  const std::string& text = param(field, index);
  if (text == "Y" || text == "y") return true;
  if (text == "N" || text == "n") return false;
  return fallback;
}

// Module width and wide ratio of ^BY, checked; narrow/wide dots into the plan.
bool module_from_by(const BarcodeField& field, Plan& plan, std::string& error) {
  if (field.module_width < 1 || field.module_width > kMaxModuleWidth) {
    error = "module width " + std::to_string(field.module_width) + " is out of range (1 to 10)";
    return false;
  }
  plan.module_dots = field.module_width;
  // ^BY takes ratios 2.0 to 3.0; outside that range the printer keeps to it.
  double ratio = std::isfinite(field.wide_ratio) ? field.wide_ratio : 3.0;
  ratio = std::fmin(3.0, std::fmax(2.0, ratio));
  // A wide element is a whole number of dots: the ratio's product, rounded down.
  plan.wide_dots = static_cast<int>(std::floor(plan.module_dots * ratio + 1e-9));
  return true;
}

// Bar height (parameter or ^BY's), checked, into the plan.
bool height_param(const BarcodeField& field, std::size_t index, Plan& plan, std::string& error) {
  int fallback = field.default_height;
  if (fallback < 1 || fallback > kMaxBarHeight) {
    error = "bar code height " + std::to_string(fallback) + " is out of range (1 to 32000)";
    return false;
  }
  return int_param(field, index, fallback, 1, kMaxBarHeight, "bar code height", plan.bar_height, error);
}

// Interpretation line flags (print it? above?) into the plan.
void text_params(const BarcodeField& field, std::size_t print_index, std::size_t above_index,
                 bool print_default, Plan& plan) {
  if (!yes_param(field, print_index, print_default)) {
    plan.text_place = TextPlace::None;
    return;
  }
  plan.text_place = yes_param(field, above_index, false) ? TextPlace::Above : TextPlace::Below;
}

// The GS1 check digit of a string of digits (mod 10, weights 3 and 1 from the right).
char gs1_check_digit(const std::string& digits) {
  int sum = 0;
  int weight = 3;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += weight * (*it - '0');
    weight = 4 - weight;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// zint's GS1 input for element strings already split at their FNC1s.
bool gs1_segments_input(const std::vector<std::string>& segments, std::string& input, std::string& error) {
  input.clear();
  for (const std::string& segment : segments) {
    if (segment.empty()) continue;  // two FNC1 in a row: one separator
    // In zint's GS1 input '[' and ']' delimit AIs; GS1's own character set has neither.
    if (segment.find_first_of("[]") != std::string::npos) {
      error = "GS1 data cannot hold '[' or ']'";
      return false;
    }
    input += "[]" + segment;
  }
  if (input.empty()) {
    error = "GS1 data is empty";
    return false;
  }
  return true;
}

}  // namespace label::barcode_detail
