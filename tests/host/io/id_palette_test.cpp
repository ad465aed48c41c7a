// The false colours of ids 1 to 255: every id a colour of its own, as a person tells them
// apart, measured by a CIELAB conversion of the test's own; and the colours themselves, those of
// Glasbey's choice over the grid done the plain way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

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

// The palette as its header describes it, one distance after another: over an 18-step grid of
// the sRGB cube, each id takes the colour farthest from all taken before and from the ground
// (24, 24, 24), among those at least 25 from the ground and from the id before it, in CIELAB of
// the 4-digit sRGB matrix.
std::vector<std::array<unsigned char, 3>> PlainPalette() {
  auto lab = [](const std::array<unsigned char, 3>& rgb) {
    double c[3];
    for (int k = 0; k < 3; ++k) {
      double v = rgb[k] / 255.0;
      c[k] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    double x = (0.4124 * c[0] + 0.3576 * c[1] + 0.1805 * c[2]) / 0.95047;
    double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    double z = (0.0193 * c[0] + 0.1192 * c[1] + 0.9505 * c[2]) / 1.08883;
    auto f = [](double t) {
      return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return Lab{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
  };
  auto distance = [](const Lab& p, const Lab& q) {
    return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) +
                     (p.b - q.b) * (p.b - q.b));
  };
  std::vector<std::array<unsigned char, 3>> grid;
  for (int r = 0; r < 18; ++r)
    for (int g = 0; g < 18; ++g)
      for (int b = 0; b < 18; ++b)
        grid.push_back({static_cast<unsigned char>(r * 255 / 17),
                        static_cast<unsigned char>(g * 255 / 17),
                        static_cast<unsigned char>(b * 255 / 17)});
  std::vector<Lab> labs;
  for (const auto& rgb : grid) labs.push_back(lab(rgb));
  const Lab ground = lab({24, 24, 24});
  std::vector<double> nearest;
  for (const Lab& l : labs) nearest.push_back(distance(l, ground));
  std::vector<std::array<unsigned char, 3>> palette = {{24, 24, 24}};
  size_t previous = 0;
  for (int id = 1; id < 256; ++id) {
    size_t best = 0;
    double bestDistance = -1;
    for (size_t i = 0; i < grid.size(); ++i) {
      if (nearest[i] <= bestDistance || distance(labs[i], ground) < 25) continue;
      if (id > 1 && distance(labs[i], labs[previous]) < 25) continue;
      best = i;
      bestDistance = nearest[i];
    }
    palette.push_back(grid[best]);
    previous = best;
    for (size_t i = 0; i < grid.size(); ++i)
      nearest[i] = std::min(nearest[i], distance(labs[i], labs[best]));
  }
  return palette;
}

TEST(IdPaletteTest, EveryIdHasGlasbeysColourOverTheGrid) {
  std::vector<std::array<unsigned char, 3>> expected = PlainPalette();
  for (int id = 0; id < 256; ++id) {
    unsigned char got[3];
    IdColour(id, got);
    EXPECT_TRUE(std::equal(got, got + 3, expected[id].begin()))
        << "id " << id << ": expected " << int(expected[id][0]) << " " << int(expected[id][1])
        << " " << int(expected[id][2]) << ", got " << int(got[0]) << " " << int(got[1]) << " "
        << int(got[2]);
  }
}

}  // namespace
