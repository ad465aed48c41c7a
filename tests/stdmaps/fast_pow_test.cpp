// The highlight's power against the C runtime's, over the range that Standard uses it in.
#include "fast_pow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FastPowTest, MatchesPowOverTheHighlightsRange) {
  const float exponents[] = {0.0f, 1.0f, 2.0f, 2.3f, 7.5f, 16.0f, 91.0f, 256.0f, 512.0f};
  for (float e : exponents)
    for (int i = 1; i <= 4096; ++i) {
      float x = i / 4096.0f;
      double exact = std::pow(static_cast<double>(x), static_cast<double>(e));
      float fast = FastPow(x, e);
      // Relative near 1, absolute where the result is too small to show in any picture.
      EXPECT_NEAR(exact, fast, 5e-6 * exact + 1e-12) << x << "^" << e;
    }
  struct Case {
    float x, e, expected;
  };
  const Case edges[] = {
      {1.0f, 512.0f, 1.0f},       // a highlight seen head-on
      {1.0000001f, 512.0f, 1.0f}, // rounding just above 1 stays a full highlight
      {0.0f, 2.0f, 0.0f},
      {1e-39f, 2.0f, 0.0f},  // a denormal
      {0.5f, 300.0f, 0.0f},  // below the smallest float
  };
  for (const Case& c : edges) EXPECT_EQ(c.expected, FastPow(c.x, c.e)) << c.x << "^" << c.e;
}

}  // namespace
