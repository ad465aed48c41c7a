#include "decimal_number.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

double ParseDecimal(const char* text, char** end) {
  double value = 0.0;
  std::from_chars_result read = std::from_chars(text, text + std::strlen(text), value);
  if (read.ec == std::errc()) {
    if (end) *end = const_cast<char*>(read.ptr);
    // strtod calls a subnormal result a range error too.
    if (value != 0.0 && std::fabs(value) < DBL_MIN) errno = ERANGE;
    return value;
  }
  // Out of range (or no number at all): strtod's own answer, its errno included. Rare enough
  // that its cost does not matter.
  return std::strtod(text, end);
}
