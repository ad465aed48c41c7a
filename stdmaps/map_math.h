// The arithmetic that the maps share: colour mixing, luminance, lattice cells, and bump from a
// height over the UV square for maps whose EvalNormalPerturb is the slope of their own mono
// value.
//
// For bump the renderer gives no tangents, so the frame is built around the normal: u runs across
// and v up for a surface that faces the camera. The slopes are central differences over a step that
// follows the sample's footprint, and are taken per tenth of the UV square, so that a height
// that rises by 1 across the square tilts the normal by 0.1, and a noise of the default size
// tilts it by about half.
#pragma once

#include <cmath>

#include "shade_context.h"

// The cell of the unit lattice that x lies in, without a call into the C runtime for floor.
// Coordinates beyond 2^30, and NaN, saturate rather than overflow.
inline int FloorToInt(float x) {
  constexpr float kLimit = 1 << 30;
  if (!(x > -kLimit)) return -(1 << 30);
  if (!(x < kLimit)) return 1 << 30;
  int i = static_cast<int>(x);
  return i - (x < static_cast<float>(i));
}

template <typename Height>
Point3 BumpFromHeight(ShadeContext& sc, Height height) {
  constexpr float kMinStep = 1e-3f;
  constexpr float kPerTenth = 0.1f;
  Point3 uvw = sc.UVW();
  Point3 footprint = sc.DUVW();
  float su = std::fmax(std::fabs(footprint.x), kMinStep);
  float sv = std::fmax(std::fabs(footprint.y), kMinStep);
  float dhdu = (height(uvw.x + su, uvw.y) - height(uvw.x - su, uvw.y)) / (2 * su);
  float dhdv = (height(uvw.x, uvw.y + sv) - height(uvw.x, uvw.y - sv)) / (2 * sv);

  Point3 n = sc.N();
  Point3 up = std::fabs(n.y) < 0.999f ? Point3(0, 1, 0) : Point3(1, 0, 0);
  Point3 tu = Normalize(CrossProd(up, n));
  Point3 tv = CrossProd(n, tu);
  return -(tu * dhdu + tv * dhdv) * kPerTenth;
}

// Mix of two colours, a at 0 and b at 1.
inline AColor Mix(const AColor& a, const AColor& b, float t) { return a + (b - a) * t; }

// The plain mean of r, g and b, the mono value of the two-colour maps.
inline float Mean(const AColor& c) { return (c.r + c.g + c.b) / 3.0f; }

inline float Luminance(const AColor& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }
