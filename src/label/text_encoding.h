// Field text: ^CI character sets into Unicode, and Unicode into UTF-8.
#pragma once

#include <string>

namespace label {

// The field's bytes in Unicode under the ^CI character set (0–13: code page
// 850 with the ISO 646 national variants, 27: Windows-1252, 28–30: UTF-8);
// invalid tells whether UTF-8 held a bad sequence (drawn as U+FFFD).
std::u32string decode_field_text(const std::string& bytes, int ci, bool& invalid);

// Unicode text as UTF-8.
std::string to_utf8(const std::u32string& text);

}  // namespace label
