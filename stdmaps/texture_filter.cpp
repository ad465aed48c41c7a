#include "texture_filter.h"

#include <algorithm>
#include <cmath>

namespace {

AColor Mix(const AColor& a, const AColor& b, float t) { return a + (b - a) * t; }

// A coordinate brought near 0..1 with the wrap's period, through doubles, so that a point far
// out keeps its place within the texel and its texel index fits an int.
double Reduced(double x, TextureWrap wrap) {
  switch (wrap) {
    case TextureWrap::kClamp: return std::clamp(x, -1.0, 2.0);
    case TextureWrap::kMirror: return x - 2.0 * std::floor(x * 0.5);
    default: return x - std::floor(x);
  }
}

// The footprint's longer side as the level of detail: log2 of its length in level-0 texels,
// within the levels there are.
float LevelOf(const TexelSource& texels, float texelsAcross) {
  if (!(texelsAcross > 1.0f)) return 0.0f;
  return std::min(std::log2(texelsAcross), static_cast<float>(texels.Levels() - 1));
}

AColor Trilinear(const TexelSource& texels, TextureWrap wrap, float level, double x, double y) {
  int lower = static_cast<int>(level);
  float between = level - lower;
  AColor near = BilinearTap(texels, lower, wrap, x, y);
  if (between <= 0.0f || lower + 1 >= texels.Levels()) return near;
  return Mix(near, BilinearTap(texels, lower + 1, wrap, x, y), between);
}

}  // namespace

int WrapTexel(int i, int n, TextureWrap wrap) {
  switch (wrap) {
    case TextureWrap::kClamp: return i < 0 ? 0 : i >= n ? n - 1 : i;
    case TextureWrap::kMirror: {
      int period = 2 * n;
      i %= period;
      if (i < 0) i += period;
      return i < n ? i : period - 1 - i;
    }
    default:
      i %= n;
      return i < 0 ? i + n : i;
  }
}

AColor NearestTexel(const TexelSource& texels, int level, TextureWrap wrap, double x, double y) {
  int width = texels.Width(level), height = texels.Height(level);
  int tx = static_cast<int>(std::floor(Reduced(x, wrap) * width));
  int ty = static_cast<int>(std::floor(Reduced(y, wrap) * height));
  return texels.Texel(level, WrapTexel(tx, width, wrap), WrapTexel(ty, height, wrap));
}

AColor BilinearTap(const TexelSource& texels, int level, TextureWrap wrap, double x, double y) {
  int width = texels.Width(level), height = texels.Height(level);
  double fx = Reduced(x, wrap) * width - 0.5, fy = Reduced(y, wrap) * height - 0.5;
  double cx = std::floor(fx), cy = std::floor(fy);
  float tx = static_cast<float>(fx - cx), ty = static_cast<float>(fy - cy);
  int x0 = static_cast<int>(cx), y0 = static_cast<int>(cy);
  int x1 = WrapTexel(x0 + 1, width, wrap), y1 = WrapTexel(y0 + 1, height, wrap);
  x0 = WrapTexel(x0, width, wrap);
  y0 = WrapTexel(y0, height, wrap);
  AColor top = Mix(texels.Texel(level, x0, y0), texels.Texel(level, x1, y0), tx);
  AColor bottom = Mix(texels.Texel(level, x0, y1), texels.Texel(level, x1, y1), tx);
  return Mix(top, bottom, ty);
}

AColor Lookup(const TexelSource& texels, const TextureLookup& how, const TextureFootprint& at) {
  if (how.filter == TextureFilter::kNearest) return NearestTexel(texels, 0, how.wrap, at.x, at.y);
  if (how.filter == TextureFilter::kBilinear) return BilinearTap(texels, 0, how.wrap, at.x, at.y);

  float width = static_cast<float>(texels.Width(0)), height = static_cast<float>(texels.Height(0));
  float acrossX = std::hypot(at.dxdx * width, at.dydx * height);
  float acrossY = std::hypot(at.dxdy * width, at.dydy * height);
  if (!std::isfinite(acrossX) || !std::isfinite(acrossY)) acrossX = acrossY = 0;
  if (how.filter == TextureFilter::kTrilinear)
    return Trilinear(texels, how.wrap, LevelOf(texels, std::max(acrossX, acrossY)), at.x, at.y);

  // Anisotropic: taps along the longer side, each covering its share of it.
  bool xLonger = acrossX >= acrossY;
  float major = xLonger ? acrossX : acrossY, minor = xLonger ? acrossY : acrossX;
  float stepX = xLonger ? at.dxdx : at.dxdy, stepY = xLonger ? at.dydx : at.dydy;
  int taps = 1;
  if (major > 1.0f) {
    float wanted = minor > 0 ? std::ceil(major / minor) : static_cast<float>(how.maxTaps);
    taps = static_cast<int>(std::clamp(wanted, 1.0f, static_cast<float>(std::max(1, how.maxTaps))));
  }
  float level = LevelOf(texels, std::max(major / taps, minor));
  AColor sum(0, 0, 0, 0);
  for (int i = 0; i < taps; ++i) {
    double offset = (i + 0.5) / taps - 0.5;
    sum += Trilinear(texels, how.wrap, level, at.x + offset * stepX, at.y + offset * stepY);
  }
  return sum * (1.0f / taps);
}
