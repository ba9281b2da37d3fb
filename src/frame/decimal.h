// The lenient readings of option and PPD values.
#pragma once

#include <cstdint>

// Leading decimal integer of text (blanks, optional sign, digits), 0 when
// there is none; saturates at the 32-bit range instead of overflowing.
int32_t read_decimal(const char* text);

// A value stored into a 16-bit setting saturates at -32768/32767.
int16_t saturate16(int64_t value);

// Truncates toward zero and saturates into 16 bits; not-a-number and
// infinities count as 0.
int16_t truncate16(double value);

// Exact, case-sensitive comparison of two texts.
bool same_name(const char* a, const char* b);
