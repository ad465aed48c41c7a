// nlohmann's JSON, with its numbers read by ParseDecimal: its lexer calls std::strtod for every
// number with a fraction or an exponent, which under mingw takes a lock for each. Include this
// rather than <nlohmann/json.hpp>, in every file of the program, so that the library's lexer has
// one definition.
#pragma once

#include <cstdlib>
#include <utility>

#include "decimal_number.h"

// The lexer's only call of strtod is `std::strtod(text, end)`: this turns it into
// `std::move(::ParseDecimal(text, end))`, which is the same double.
#pragma push_macro("strtod")
#undef strtod
#define strtod(text, end) move(::ParseDecimal(text, end))
#include <nlohmann/json.hpp>
#pragma pop_macro("strtod")
