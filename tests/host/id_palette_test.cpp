// The false colours of ids 1 to 255: every id a colour of its own, as a person tells them
// apart, measured by a CIELAB conversion of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "id_pictures.h"

namespace {

struct Lab {
  double l, a, b;
};

// IEC 61966-2-1 sRGB, its D65 matrix, and CIE 1976 L*a*b* with the CIE's epsilon and kappa.
Lab ToLab(const unsigned char rgb[3]) {
  double c[3];
  for (int k = 0; k < 3; ++k) {
    double v = rgb[k] / 255.0;
    c[k] = v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
  }
  const double white[3] = {0.95047, 1.0, 1.08883};
  const double m[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                          {0.2126729, 0.7151522, 0.0721750},
                          {0.0193339, 0.1191920, 0.9503041}};
  double f[3];
  for (int i = 0; i < 3; ++i) {
    double t = (m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2]) / white[i];
    f[i] = t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16) / 116;
  }
  return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

double DeltaE(int id1, int id2) {
  unsigned char p[3], q[3];
  IdColour(id1, p);
  IdColour(id2, q);
  Lab a = ToLab(p), b = ToLab(q);
  return std::hypot(std::hypot(a.l - b.l, a.a - b.a), a.b - b.b);
}

TEST(IdPaletteTest, EveryIdHasAColourOfItsOwn) {
  double closest = 1e9, closestNeighbours = 1e9, closestToGround = 1e9;
  for (int i = 1; i <= 255; ++i) {
    closestToGround = std::min(closestToGround, DeltaE(i, 0));
    EXPECT_GE(DeltaE(i, 0), 25.0) << "id " << i << " against the ground of id 0";
    if (i > 1) {
      closestNeighbours = std::min(closestNeighbours, DeltaE(i, i - 1));
      EXPECT_GE(DeltaE(i, i - 1), 25.0) << "ids " << i - 1 << " and " << i;
    }
    for (int j = 1; j < i; ++j) {
      closest = std::min(closest, DeltaE(i, j));
      EXPECT_GE(DeltaE(i, j), 6.0) << "ids " << j << " and " << i;
    }
  }
  std::printf("closest pair %.1f, closest neighbours %.1f, closest to the ground %.1f\n", closest,
              closestNeighbours, closestToGround);
}

}  // namespace
