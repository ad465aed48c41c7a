/*
 * Turns the coverage of the effect's id into a mask, blurs it and adds light in proportion to the
 * result. The Gaussian is separable, so a pass along x followed by one along y does the work of a
 * square kernel with far fewer samples.
 */
#include <cmath>

#include "effects.h"

namespace {

// A Gaussian over -radius..radius whose weights sum to 1; sigma a third of the radius, so that
// the glow has faded to about 1% of its peak where it is cut off.
std::vector<float> Kernel(int radius) {
  std::vector<float> k(2 * radius + 1);
  // The radius must be above 0, or sigma would be 0 and the exponent undefined. Radius 3 gives
  // sigma 1 and seven weights.
  float sigma = radius / 3.0f, sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += k[i + radius] = std::exp(-0.5f * (i * i) / (sigma * sigma));
  for (float& w : k) w /= sum;
  return k;
}

}  // namespace

void ApplyGlow(const Effect& effect, const GBuffer& gbuffer, Image* image) {
  int w = gbuffer.Width(), h = gbuffer.Height();
  std::vector<float> source(size_t(w) * h);
  bool any = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      any |= (source[size_t(y) * w + x] = gbuffer.Coverage(x, y, effect.id)) > 0;
  if (!any) return;

  // The radius is whole pixels, rounded down: 2.9 blurs over 2, and a size below 1 leaves the mask
  // unblurred.
  int radius = static_cast<int>(std::floor(effect.size));
  std::vector<float> glow = source;
  if (radius > 0) {
    std::vector<float> k = Kernel(radius), across(size_t(w) * h, 0.0f);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float sum = 0;
        // Samples beyond the picture's edge count as zero and the weights are not rescaled, so the
        // glow weakens towards the border.
        for (int i = -radius; i <= radius; ++i)
          if (x + i >= 0 && x + i < w) sum += k[i + radius] * source[size_t(y) * w + x + i];
        across[size_t(y) * w + x] = sum;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
          if (y + i >= 0 && y + i < h) sum += k[i + radius] * across[size_t(y + i) * w + x];
        glow[size_t(y) * w + x] = sum;
      }
  }
  AColor light = effect.colour * effect.intensity;
  for (size_t i = 0; i < glow.size(); ++i) {
    if (glow[i] <= 0.0f) continue;
    // The flat index relies on the image having the G-buffer's size and row order.
    AColor& c = image->pixels[i];
    c.r += light.r * glow[i];
    c.g += light.g * glow[i];
    c.b += light.b * glow[i];
  }
}
