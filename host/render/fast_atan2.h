// atan2 in float arithmetic, within about 2e-7 radians of the exact angle, for texture
// coordinates: the C runtime's atan2f goes through the x87 unit and costs several times more.
#pragma once

#include <cmath>

inline float FastAtan2(float y, float x) {
  constexpr float kPi = 3.14159265358979f;
  constexpr float kTanPiOver8 = 0.414213562f;
  float ax = std::fabs(x), ay = std::fabs(y);
  float most = ax > ay ? ax : ay, least = ax > ay ? ay : ax;
  float a = most > 0.0f ? least / most : 0.0f;  // tan of an angle in [0, pi/4]
  float base = 0.0f;
  if (a > kTanPiOver8) {  // atan a = pi/4 + atan((a - 1) / (a + 1)), nearer 0
    base = kPi / 4;
    a = (a - 1.0f) / (a + 1.0f);
  }
  float z = a * a;
  float r = base + ((((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z -
                     3.33329491539e-1f) *
                        z * a +
                    a);
  if (ay > ax) r = kPi / 2 - r;
  // The signs of zero too, as atan2 has them: the seam of a sphere's u stays where it was.
  if (std::signbit(x)) r = kPi - r;
  return std::signbit(y) ? -r : r;
}
