// The 8-bit sRGB pictures made from linear images, byte for byte against the sRGB curve
// computed here, power and all, as the pictures were made before they went by table.
#include "png_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

unsigned char ExpectedByte(float linear) {
  if (!(linear > 0.0f)) return 0;
  float v = linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<unsigned char>(v * 255.0f + 0.5f);
}

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Every 257th float from 0 to 1 (an odd stride, so that the last bits vary too), the floats on
// either side of each point where the byte steps up and of every 2^15th bit pattern, and the
// values outside that range, in the three colour channels; alpha stays linear.
TEST(PngFileTest, SrgbBytesFollowTheCurveForEveryChannelValue) {
  std::vector<float> values = {-1.0f, -0.0f, 1e-40f, 1.0f, 1.5f,
                               std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN()};
  for (uint32_t bits = 0; bits <= 0x3F800000u; bits += 257) values.push_back(FloatOf(bits));
  for (uint32_t bits = 1u << 15; bits <= 0x3F800000u; bits += 1u << 15)
    for (uint32_t near : {bits - 1, bits, bits + 1}) values.push_back(FloatOf(near));
  for (int k = 1; k < 256; ++k) {
    uint32_t lo = 0, hi = 0x3F800000u;  // ExpectedByte(lo) < k <= ExpectedByte(hi)
    while (hi - lo > 1) {
      uint32_t mid = lo + (hi - lo) / 2;
      (ExpectedByte(FloatOf(mid)) >= k ? hi : lo) = mid;
    }
    for (uint32_t near : {hi - 1, hi, hi + 1}) values.push_back(FloatOf(near));
  }
  constexpr int kWidth = 4096;
  for (size_t start = 0; start < values.size(); start += kWidth) {
    Image image(kWidth, 1);
    for (int x = 0; x < kWidth && start + x < values.size(); ++x) {
      float v = values[start + x];
      image.At(x, 0) = AColor(v, v, v, 0.25f);
    }
    Picture8 picture = ToSrgb(image, 4);
    for (int x = 0; x < kWidth && start + x < values.size(); ++x) {
      unsigned char expected = ExpectedByte(values[start + x]);
      const unsigned char* p = picture.At(x, 0);
      ASSERT_EQ(expected, p[0]) << values[start + x];
      ASSERT_EQ(expected, p[1]) << values[start + x];
      ASSERT_EQ(expected, p[2]) << values[start + x];
      ASSERT_EQ(64, p[3]);  // 0.25 * 255 + 0.5, rounded down
    }
  }
}

}  // namespace
