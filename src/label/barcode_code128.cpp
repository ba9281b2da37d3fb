// ^BC, Code 128: ZPL's modes (N, U, A, D) and its invocation characters
// turned into libzint's input.
//
// ZPL field data chooses Code 128 subsets itself (">;" starts subset C, ">6"
// switches to B…) and writes function characters as invocations (">8" is
// FNC1). libzint 2.11 always chooses subsets itself and takes no function
// characters in its Code 128 input, so the data is read the way a scanner
// will read the printed symbol: the characters each subset's rules make of
// the field data, FNC4 as the high half of Latin-1, a leading FNC1 as a GS1
// symbol (zint's GS1-128, FNC1s between element strings) and a leading FNC3
// as reader initialisation. Data that stays in subset B (mode N without a
// start code, the common case) is drawn all in subset B as the printer does;
// where the data switches subsets, libzint chooses them, so the symbol reads
// the same but its width may differ from the printer's where the printer's
// subsets were not the shortest.
#include <zint.h>

#include "label/barcode_plan.h"

namespace label::barcode_detail {

namespace {

// What the field data of one symbol holds once the invocations are read.
struct Code128Data {
  std::vector<std::string> segments{std::string()};  // data characters (Latin-1), split at FNC1s
  bool leading_fnc1 = false;   // GS1 symbol
  bool reader_init = false;    // leading FNC3
  bool only_subset_b = true;   // no start code or switch chose another subset
};

enum class Subset { A, B, C };

// A Latin-1 copy of UTF-8 text, or false for a character Latin-1 lacks.
bool utf8_to_latin1(const std::string& text, std::string& latin1) {
  latin1.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      latin1 += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      latin1 += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// Appends a data character, applying a pending FNC4 (the character's high half).
void add_char(Code128Data& data, bool& fnc4, unsigned char c) {
  if (fnc4) c = static_cast<unsigned char>(c | 0x80);
  fnc4 = false;
  data.segments.back() += static_cast<char>(c);
}

// Whether nothing but start codes came before.
bool at_start(const Code128Data& data) { return data.segments.size() == 1 && data.segments[0].empty(); }

// A function invocation: FNC1 (GS1 start or separator), FNC2, FNC3 (start only).
bool add_function(Code128Data& data, int fnc, std::string& error) {
  if (fnc == 1) {
    if (at_start(data) && !data.leading_fnc1) {
      data.leading_fnc1 = true;
    } else if (data.leading_fnc1) {
      data.segments.emplace_back();
    } else {
      error = "FNC1 after the first character is only drawn in GS1 (UCC/EAN-128) data";
      return false;
    }
    return true;
  }
  if (fnc == 3 && at_start(data) && !data.leading_fnc1) {
    data.reader_init = true;
    return true;
  }
  error = fnc == 2 ? "FNC2 (message append) is not supported" : "FNC3 other than as the first character is not supported";
  return false;
}

// Reads field data in modes N and A: subsets, digit pairs, invocations.
bool read_invocations(const std::string& text, Code128Data& data, std::string& error) {
  Subset subset = Subset::B;  // ZPL's subset without a start code
  bool fnc4 = false;
  std::size_t i = 0;
  // A start code chooses the first subset.
  if (text.size() >= 2 && text[0] == '>' && (text[1] == '9' || text[1] == ':' || text[1] == ';')) {
    subset = text[1] == '9' ? Subset::A : text[1] == ':' ? Subset::B : Subset::C;
    i = 2;
  }
  while (i < text.size()) {
    if (subset != Subset::B) data.only_subset_b = false;
    char c = text[i];
    if (c == '>' && i + 1 < text.size()) {
      char code = text[i + 1];
      i += 2;
      // Invocations by subset (ZPL's table of Code 128 invocation characters).
      if (code == '8') {
        if (!add_function(data, 1, error)) return false;
      } else if (subset == Subset::C) {
        if (code == '6') subset = Subset::B;
        if (code == '7') subset = Subset::A;
        // others mean nothing in subset C
      } else if (code == '<') {
        add_char(data, fnc4, '^');
      } else if (code == '0') {
        add_char(data, fnc4, '>');
      } else if (code == '=') {
        add_char(data, fnc4, subset == Subset::B ? '~' : 0x1E);
      } else if (code == '1') {
        add_char(data, fnc4, subset == Subset::B ? 0x7F : 0x1F);
      } else if (code == '2') {
        if (!add_function(data, 3, error)) return false;
      } else if (code == '3') {
        if (!add_function(data, 2, error)) return false;
      } else if (code == '4') {
        // SHIFT: the next character from the other subset; its meaning is the character itself.
      } else if (code == '5') {
        subset = Subset::C;
      } else if (code == '6') {
        if (subset == Subset::A) subset = Subset::B; else fnc4 = true;
      } else if (code == '7') {
        if (subset == Subset::B) subset = Subset::A; else fnc4 = true;
      } else if (code == '9' || code == ':' || code == ';') {
        subset = code == '9' ? Subset::A : code == ':' ? Subset::B : Subset::C;
      }
      continue;
    }
    if (subset == Subset::C) {
      // Digit pairs: a non-digit first character is skipped, a pair whose
      // second character is not a digit is dropped, an unpaired digit before
      // an invocation or the end is dropped.
      if (c < '0' || c > '9') {
        ++i;
        continue;
      }
      if (i + 1 >= text.size() || text[i + 1] == '>') {
        ++i;
        continue;
      }
      char second = text[i + 1];
      if (second >= '0' && second <= '9') {
        data.segments.back() += c;
        data.segments.back() += second;
      }
      i += 2;
      continue;
    }
    add_char(data, fnc4, static_cast<unsigned char>(c));
    ++i;
  }
  if (subset != Subset::B) data.only_subset_b = false;
  return true;
}

// Mode U (UCC case mode): 19 digits (cut or padded with zeros) and their
// mod 10 check digit, after FNC1.
void read_ucc_case(const std::string& text, Code128Data& data) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9' && digits.size() < 19) digits += c;
  }
  digits.resize(19, '0');
  digits += gs1_check_digit(digits);
  data.leading_fnc1 = true;
  data.segments = {digits};
}

// The check digit a fixed-length AI lacks when written one digit short:
// (00) SSCC with 17 digits, (01)/(02) GTIN with 13.
std::string complete_check_digit(const std::string& ai, const std::string& value) {
  bool numeric = value.find_first_not_of("0123456789") == std::string::npos;
  if (numeric && ((ai == "00" && value.size() == 17) || ((ai == "01" || ai == "02") && value.size() == 13))) {
    return value + gs1_check_digit(value);
  }
  return value;
}

// Mode D (UCC/EAN): (AI)value groups, parentheses and spaces left out of the
// symbol, check digits of SSCC and GTIN added; zint checks the AIs. Data
// without parentheses is element strings split at ">8".
bool plan_ucc_ean(const std::string& text, Plan& plan, std::string& readable, std::string& error) {
  std::string compact;
  for (char c : text) {
    if (c != ' ') compact += c;
  }
  if (compact.find('(') == std::string::npos) {
    Code128Data data;
    data.leading_fnc1 = true;
    std::string body = compact.rfind(">;", 0) == 0 || compact.rfind(">:", 0) == 0 ? compact : ">:" + compact;
    if (!read_invocations(body, data, error)) return false;
    if (!gs1_segments_input(data.segments, plan.input, error)) return false;
    plan.input_mode = GS1_MODE | GS1NOCHECK_MODE;
    readable.clear();
    for (const std::string& s : data.segments) readable += s;
    return true;
  }
  plan.input.clear();
  readable.clear();
  std::size_t i = 0;
  while (i < compact.size()) {
    std::size_t close = compact.find(')', i);
    if (compact[i] != '(' || close == std::string::npos) {
      error = "mode D: data outside (AI) groups: " + compact.substr(i, 20);
      return false;
    }
    std::string ai = compact.substr(i + 1, close - i - 1);
    std::size_t next = compact.find('(', close);
    std::string value = complete_check_digit(ai, compact.substr(close + 1, next == std::string::npos ? std::string::npos : next - close - 1));
    plan.input += "[" + ai + "]" + value;
    readable += "(" + ai + ")" + value;
    i = next == std::string::npos ? compact.size() : next;
  }
  plan.input_mode = GS1_MODE;
  return true;
}

}  // namespace

// ^BCo,h,f,g,e,m
bool plan_code128(const BarcodeField& field, Plan& plan, std::string& error) {
  if (!module_from_by(field, plan, error) || !height_param(field, 1, plan, error)) return false;
  plan.wide_dots = 0;  // fixed ratio
  text_params(field, 2, 3, true, plan);
  bool ucc_check_digit = yes_param(field, 4, false);
  const std::string& mode = param(field, 5);
  plan.symbology = BARCODE_CODE128;
  plan.layout = Layout::Linear;

  std::string latin1;
  if (!utf8_to_latin1(field.data, latin1)) {
    error = "the data holds characters outside Latin-1";
    return false;
  }
  if (mode == "D") {
    plan.symbology = BARCODE_GS1_128;
    return plan_ucc_ean(latin1, plan, plan.text, error);
  }
  Code128Data data;
  if (mode == "U") {
    read_ucc_case(latin1, data);
  } else if (!read_invocations(latin1, data, error)) {
    return false;
  }
  // ^BC's UCC check digit: the mod 10 check digit of the data, after it;
  // data that is not all digits has none (labels ask for it on letters too,
  // and printers leave it off).
  std::string& last = data.segments.back();
  if (ucc_check_digit && !last.empty() && last.find_first_not_of("0123456789") == std::string::npos) {
    last += gs1_check_digit(last);
  }
  plan.text.clear();
  for (const std::string& s : data.segments) plan.text += s;
  if (data.leading_fnc1) {
    plan.symbology = BARCODE_GS1_128;
    plan.input_mode = GS1_MODE | GS1NOCHECK_MODE;
    return gs1_segments_input(data.segments, plan.input, error);
  }
  if (data.reader_init) plan.output_options |= READER_INIT;
  plan.input = data.segments[0];
  // Mode N stays in the subset the data chose: data that never leaves subset
  // B is all subset B, digits too (libzint's Code 128 subset B symbology),
  // unless it holds control characters, which only subset A has.
  bool controls = false;
  for (char c : plan.input) controls = controls || static_cast<unsigned char>(c) < 32;
  if (mode != "A" && data.only_subset_b && !controls) plan.symbology = BARCODE_CODE128B;
  if (plan.input.empty()) {
    error = "no data";
    return false;
  }
  return true;
}

}  // namespace label::barcode_detail
