// Half floats against a widening of our own, over every one of the 65536 halves.
#include "half_floats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The float bits of half h, from its fields: a NaN keeps its payload in the mantissa's top bits.
uint32_t WidenedBits(uint16_t h) {
  uint32_t sign = uint32_t(h & 0x8000u) << 16;
  int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  if (exponent == 31) return sign | 0x7F800000u | (uint32_t(mantissa) << 13);
  float magnitude = exponent == 0 ? std::ldexp(float(mantissa), -24)
                                  : std::ldexp(float(1024 + mantissa), exponent - 25);
  uint32_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  return sign | bits;
}

uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Four halves at a time, each lane a different kind of value, so that a lane mixed up shows.
void ExpectEveryHalfWidensExactlyAndBack() {
  for (uint32_t first = 0; first < 0x10000; ++first) {
    const uint16_t four[4] = {uint16_t(first), uint16_t(first ^ 0x8000), uint16_t(first * 7919),
                              uint16_t(~first)};
    float widened[4];
    _mm_storeu_ps(widened, FloatsOfHalves(four));
    for (int lane = 0; lane < 4; ++lane) {
      ASSERT_EQ(WidenedBits(four[lane]), BitsOf(widened[lane])) << "half " << four[lane];
      ASSERT_EQ(four[lane], HalfOf(widened[lane])) << "half " << four[lane];
    }
  }
}

TEST(HalfFloatsTest, EveryHalfWidensExactlyAndNarrowsBackToItself) {
  ExpectEveryHalfWidensExactlyAndBack();
  // Denormal halves are normal floats, and no denormal float is made on the way: the same bits
  // when the processor flushes denormals to zero and reads them as zero.
  unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040u);
  ExpectEveryHalfWidensExactlyAndBack();
  _mm_setcsr(saved);
}

}  // namespace
