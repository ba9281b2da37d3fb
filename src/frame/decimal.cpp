// The lenient readings of option and PPD values.
#include "frame/decimal.h"

#include <cmath>
#include <cstring>

// Leading decimal integer, saturated at the 32-bit range.
int32_t read_decimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const int64_t limit = negative ? int64_t{INT32_MAX} + 1 : int64_t{INT32_MAX};
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) magnitude = limit;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

// Saturates a value into a 16-bit setting.
int16_t saturate16(int64_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// Truncates toward zero, then saturates; non-finite values count as 0.
int16_t truncate16(double value) {
  if (!std::isfinite(value)) return 0;
  value = std::trunc(value);
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// Exact, case-sensitive name comparison.
bool same_name(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
