// ParseDecimal against the C runtime's strtod, bit for bit: the cases that are hard to round,
// the ends of the range, and many random numbers; and the JSON library reading through it.
#include "decimal_number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "json_library.h"

namespace {

uint64_t Bits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The same double, the same end and the same errno as strtod.
void ExpectAsStrtod(const std::string& text) {
  char* strtodEnd = nullptr;
  errno = 0;
  double expected = std::strtod(text.c_str(), &strtodEnd);
  int expectedErrno = errno;
  char* end = nullptr;
  errno = 0;
  double got = ParseDecimal(text.c_str(), &end);
  EXPECT_EQ(Bits(got), Bits(expected))
      << text << ": " << std::hexfloat << got << ", strtod gives " << expected;
  EXPECT_EQ(end - text.c_str(), strtodEnd - text.c_str()) << text;
  EXPECT_EQ(errno, expectedErrno) << text;
}

TEST(DecimalNumberTest, HardCasesAreRoundedAsStrtodRoundsThem) {
  const char* cases[] = {
      // plain values, signs and zeros
      "0",
      "-0",
      "0.0",
      "-0.0",
      "1",
      "-1",
      "0.1",
      "0.2",
      "0.3",
      "2.5",
      "-3.75",
      "1e0",
      "1E+2",
      "1e-2",
      "123456789",
      "0.000001",
      "1e22",
      "1e23",
      "9007199254740993",
      "9007199254740992",
      // halfway between two doubles, and a hair either side of halfway
      "9007199254740993.0000000001",
      "9007199254740992.9999999999",
      "2.00000000000000011102230246251565404236316680908203125",
      "2.00000000000000011102230246251565404236316680908203124",
      "2.00000000000000011102230246251565404236316680908203126",
      "1.00000000000000011102230246251565404236316680908203125",
      "0.500000000000000166533453693773481063544750213623046875",
      // many digits, more than any double needs
      "3.14159265358979323846264338327950288419716939937510582097494459",
      "0.1000000000000000055511151231257827021181583404541015625",
      "0.1000000000000000055511151231257827021181583404541015624",
      "123456789012345678901234567890",
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      // the largest subnormal, the smallest normal, and the case that once hung parsers
      "2.2250738585072009e-308",
      "2.2250738585072014e-308",
      "2.2250738585072011e-308",
      "2.2250738585072012e-308",
      "4.9406564584124654e-324",
      "5e-324",
      "2.4703282292062328e-324",
      "1e-320",
      "8.5e-310",
      // beyond the range: infinity and zero with ERANGE, as strtod has them
      "1e309",
      "-1e309",
      "1.7976931348623159e308",
      "1e400",
      "1e-400",
      "2.4703282292062327e-324",
      "-2e-324",
      // a number followed by what ends it
      "12.5,",
      "7]",
      "-0.25}",
      "3e5 ",
  };
  for (const char* text : cases) ExpectAsStrtod(text);
}

// Random digits and exponents over the whole range, written the ways JSON writes numbers.
TEST(DecimalNumberTest, RandomNumbersAreRoundedAsStrtodRoundsThem) {
  std::mt19937_64 random(20270103);
  std::uniform_int_distribution<int> digitCount(1, 25), digit(0, 9), exponent(-340, 320);
  char text[128];
  for (int i = 0; i < 200000; ++i) {
    std::string digits;
    int n = digitCount(random);
    for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + digit(random));
    const char* sign = random() % 2 ? "-" : "";
    size_t point = random() % digits.size();
    std::string mantissa = digits.substr(0, point + 1);
    if (point + 1 < digits.size()) mantissa += "." + digits.substr(point + 1);
    if (random() % 4 == 0)
      std::snprintf(text, sizeof text, "%s%s", sign, mantissa.c_str());
    else
      std::snprintf(text, sizeof text, "%s%se%d", sign, mantissa.c_str(), exponent(random));
    ExpectAsStrtod(text);
    if (HasFailure()) return;
  }
  // Every double written back with 17 digits reads back as itself.
  std::uniform_int_distribution<uint64_t> anyBits;
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = anyBits(random);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    std::snprintf(text, sizeof text, "%.17g", v);
    ExpectAsStrtod(text);
    if (HasFailure()) return;
  }
}

TEST(DecimalNumberTest, TheJsonLibraryReadsNumbersAsStrtod) {
  const char* numbers[] = {"0.1", "-2.2250738585072011e-308", "5e-324",
                           "1.00000000000000011102230246251565404236316680908203125",
                           "123456789012345678901234567890"};
  for (const char* text : numbers) {
    nlohmann::json parsed = nlohmann::json::parse(std::string("[") + text + "]");
    ASSERT_TRUE(parsed[0].is_number_float()) << text;
    EXPECT_EQ(Bits(parsed[0].get<double>()), Bits(std::strtod(text, nullptr))) << text;
  }
  EXPECT_THROW(nlohmann::json::parse("[1e400]"), nlohmann::json::out_of_range)
      << "a number beyond a double's range is refused, as before";
}

}  // namespace
