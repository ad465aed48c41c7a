// x^e for x in (0, 1] and e >= 0, in float arithmetic: e * log2(x), then 2 to that, each from a
// short polynomial, within 5e-6 of std::pow relative to the result for the exponents a
// highlight uses (up to 512). The C runtime's powf goes through long doubles and costs several
// times more.
#pragma once

#include <cstdint>
#include <cstring>

// log2 of a positive, finite, normal x.
inline float FastLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // x = m * 2^k with m in [sqrt(1/2), sqrt(2)), so that the series below converges fast.
  int k = static_cast<int>((bits >> 23) & 0xFF) - 127;
  bits = (bits & 0x007FFFFFu) | 0x3F800000u;
  float m;
  std::memcpy(&m, &bits, sizeof m);
  if (m > 1.41421356f) {
    m *= 0.5f;
    ++k;
  }
  // ln m = 2 atanh(t) with t = (m - 1) / (m + 1), |t| < 0.172.
  float t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
  float series = t * (2.0f + t2 * (2.0f / 3 + t2 * (2.0f / 5 + t2 * (2.0f / 7 + t2 * (2.0f / 9)))));
  return static_cast<float>(k) + series * 1.44269504f;
}

// 2^y for y <= 0; 0 below the smallest normal float.
inline float FastExp2(float y) {
  if (!(y > -126.0f)) return 0.0f;
  // 2^y = 2^k * 2^f with k the nearest integer and f in [-1/2, 1/2].
  int k = static_cast<int>(y - 0.5f);
  k += (y - k) > 0.5f;
  // 2^f within 3.5e-7 relative: a polynomial fitted to it over [-1/2, 1/2].
  float f = y - k;
  float p = 1.0f + f * (0.693146467f + f * (0.240222648f + f * (0.0555168875f +
                                                                 f * (0.00966853090f + f * 0.00129156699f))));
  uint32_t bits = static_cast<uint32_t>(k + 127) << 23;
  float scale;
  std::memcpy(&scale, &bits, sizeof scale);
  return p * scale;
}

inline float FastPow(float x, float e) {
  if (x >= 1.0f) return 1.0f;
  if (!(x > 1.17549435e-38f)) return 0.0f;
  return FastExp2(e * FastLog2(x));
}
