#include "texture_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

AColor Mix(const AColor& a, const AColor& b, float t) { return a + (b - a) * t; }

// floor(x) without a call into the C runtime where x fits an int, as a lookup's coordinates
// mostly do; NaN goes to the runtime, which gives it back.
double Floor(double x) {
  if (!(x > -1e9 && x < 1e9)) return std::floor(x);
  double f = static_cast<double>(static_cast<int>(x));
  return f > x ? f - 1.0 : f;
}

// A coordinate brought near 0..1 with the wrap's period, through doubles, so that a point far
// out keeps its place within the texel and its texel index fits an int.
double Reduced(double x, TextureWrap wrap) {
  switch (wrap) {
    case TextureWrap::kClamp: return std::clamp(x, -1.0, 2.0);
    case TextureWrap::kMirror: return x - 2.0 * Floor(x * 0.5);
    default: return x - Floor(x);
  }
}

// log2 of a positive, finite, normal x within 2.2e-5: its exponent, and a polynomial over its
// mantissa m in [1, 2) fitted to log2 m with the ends exact, so that a power of two gives its
// level exactly. No division: a lookup takes one.
float Log2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;
  bits = (bits & 0x007FFFFFu) | 0x3F800000u;
  float m;
  std::memcpy(&m, &bits, sizeof m);
  float t = m - 1.0f;
  float p = t * (1.4417403f +
                 t * (-0.70777018f + t * (0.412344215f + t * (-0.190319028f + t * 0.0440046897f))));
  return static_cast<float>(exponent) + p;
}

// The level of detail of a footprint whose longer side is sqrt(squaredTexels) texels of level
// 0 long: log2 of that length, within the levels there are.
float LevelOf(const TexelSource& texels, float squaredTexels) {
  if (!(squaredTexels > 1.0f)) return 0.0f;
  float top = static_cast<float>(texels.Levels() - 1);
  if (!(squaredTexels < 1e30f)) return top;
  return std::min(0.5f * Log2(squaredTexels), top);
}

// Of a point already reduced (Reduced), so that its texel coordinates are small.
int FloorSmall(double x) {
  int i = static_cast<int>(x);
  return i > x ? i - 1 : i;
}

AColor BilinearAt(const TexelSource& texels, int level, TextureWrap wrap, double rx, double ry) {
  int width = texels.Width(level), height = texels.Height(level);
  double fx = rx * width - 0.5, fy = ry * height - 0.5;
  int x0 = FloorSmall(fx), y0 = FloorSmall(fy);
  float tx = static_cast<float>(fx - x0), ty = static_cast<float>(fy - y0);
  int x1 = WrapTexel(x0 + 1, width, wrap), y1 = WrapTexel(y0 + 1, height, wrap);
  x0 = WrapTexel(x0, width, wrap);
  y0 = WrapTexel(y0, height, wrap);
  AColor quad[4];
  texels.Quad(level, x0, x1, y0, y1, quad);
  return Mix(Mix(quad[0], quad[1], tx), Mix(quad[2], quad[3], tx), ty);
}

AColor Trilinear(const TexelSource& texels, TextureWrap wrap, float level, double x, double y) {
  double rx = Reduced(x, wrap), ry = Reduced(y, wrap);
  int lower = static_cast<int>(level);
  float between = level - lower;
  AColor near = BilinearAt(texels, lower, wrap, rx, ry);
  if (between <= 0.0f || lower + 1 >= texels.Levels()) return near;
  return Mix(near, BilinearAt(texels, lower + 1, wrap, rx, ry), between);
}

}  // namespace

// The lookups' indices lie within a period of the picture, or one texel beyond: compares find
// them, and a division (tens of cycles, several a lookup) is left for the rest.
int WrapTexel(int i, int n, TextureWrap wrap) {
  switch (wrap) {
    case TextureWrap::kClamp: return i < 0 ? 0 : i >= n ? n - 1 : i;
    case TextureWrap::kMirror: {
      int period = 2 * n;
      if (i < 0 || i >= period) {
        i %= period;
        if (i < 0) i += period;
      }
      return i < n ? i : period - 1 - i;
    }
    default:
      if (i >= 0 && i < n) return i;
      if (i < 0 && i >= -n) return i + n;
      if (i >= n && i < 2 * n) return i - n;
      i %= n;
      return i < 0 ? i + n : i;
  }
}

AColor NearestTexel(const TexelSource& texels, int level, TextureWrap wrap, double x, double y) {
  int width = texels.Width(level), height = texels.Height(level);
  int tx = static_cast<int>(Floor(Reduced(x, wrap) * width));
  int ty = static_cast<int>(Floor(Reduced(y, wrap) * height));
  return texels.Texel(level, WrapTexel(tx, width, wrap), WrapTexel(ty, height, wrap));
}

AColor BilinearTap(const TexelSource& texels, int level, TextureWrap wrap, double x, double y) {
  return BilinearAt(texels, level, wrap, Reduced(x, wrap), Reduced(y, wrap));
}

AColor Lookup(const TexelSource& texels, const TextureLookup& how, const TextureFootprint& at) {
  if (how.filter == TextureFilter::kNearest) return NearestTexel(texels, 0, how.wrap, at.x, at.y);
  if (how.filter == TextureFilter::kBilinear) return BilinearTap(texels, 0, how.wrap, at.x, at.y);

  float width = static_cast<float>(texels.Width(0)), height = static_cast<float>(texels.Height(0));
  float ax = at.dxdx * width, ay = at.dydx * height, bx = at.dxdy * width, by = at.dydy * height;
  float acrossX = ax * ax + ay * ay, acrossY = bx * bx + by * by;  // squared, in texels
  if (!std::isfinite(acrossX) || !std::isfinite(acrossY)) acrossX = acrossY = 0;
  if (how.filter == TextureFilter::kTrilinear)
    return Trilinear(texels, how.wrap, LevelOf(texels, std::max(acrossX, acrossY)), at.x, at.y);

  // Anisotropic: taps along the longer side, each covering its share of it.
  bool xLonger = acrossX >= acrossY;
  float major = std::sqrt(xLonger ? acrossX : acrossY);
  float minor = std::sqrt(xLonger ? acrossY : acrossX);
  float stepX = xLonger ? at.dxdx : at.dxdy, stepY = xLonger ? at.dydx : at.dydy;
  int taps = 1;
  if (major > 1.0f) {
    float wanted = minor > 0 ? std::ceil(major / minor) : static_cast<float>(how.maxTaps);
    taps = static_cast<int>(std::clamp(wanted, 1.0f, static_cast<float>(std::max(1, how.maxTaps))));
  }
  float tapLength = std::max(major / taps, minor);
  float level = LevelOf(texels, tapLength * tapLength);
  AColor sum(0, 0, 0, 0);
  for (int i = 0; i < taps; ++i) {
    double offset = (i + 0.5) / taps - 0.5;
    sum += Trilinear(texels, how.wrap, level, at.x + offset * stepX, at.y + offset * stepY);
  }
  return sum * (1.0f / taps);
}
