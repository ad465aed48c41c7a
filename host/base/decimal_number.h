// Decimal text to double, as strtod reads it in the "C" locale, correctly rounded, without the
// locale and the locks of the C runtime's strtod, which take most of its time under mingw.
#pragma once

// `text` is a number as JSON writes it: an optional '-', digits, an optional fraction and
// exponent, up to its terminator or the first character that is none of that. *end (when end is
// not null) points past the number. A value beyond a double's range, or a subnormal one, sets
// errno to ERANGE, and the result is exactly strtod's: HUGE_VAL, 0 or the subnormal.
double ParseDecimal(const char* text, char** end);
