#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "effects.h"

namespace {

// A Gaussian over -radius..radius whose weights sum to 1; sigma a third of the radius, so that
// the glow has faded to about 1% of its peak where it is cut off.
std::vector<float> Kernel(int radius) {
  std::vector<float> k(2 * radius + 1);
  float sigma = radius / 3.0f, sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += k[i + radius] = std::exp(-0.5f * (i * i) / (sigma * sigma));
  for (float& w : k) w /= sum;
  return k;
}

// to[x] += weight * from[x] for x in 0..n, four at a time: each sum takes its terms in the
// same order, one rounding each, as one at a time would.
void AddWeighted(float* to, const float* from, float weight, int n) {
  __m128 w = _mm_set1_ps(weight);
  int x = 0;
  for (; x + 4 <= n; x += 4)
    _mm_storeu_ps(to + x, _mm_add_ps(_mm_loadu_ps(to + x), _mm_mul_ps(w, _mm_loadu_ps(from + x))));
  for (; x < n; ++x) to[x] += weight * from[x];
}

}  // namespace

// The blur runs a row at a time, each output the sum of the kernel's taps in order, those off
// the picture left out.
void ApplyGlow(const Effect& effect, const GBuffer& gbuffer, Image* image) {
  int w = gbuffer.Width(), h = gbuffer.Height();
  std::vector<float> source(size_t(w) * h);
  bool any = false;
  for (int y = 0; y < h; ++y) {
    float* row = &source[size_t(y) * w];
    gbuffer.CoverageRow(y, effect.id, row);
    for (int x = 0; x < w && !any; ++x) any = row[x] > 0;
  }
  if (!any) return;

  int radius = static_cast<int>(std::floor(effect.size));
  std::vector<float> glow = source;
  if (radius > 0) {
    std::vector<float> k = Kernel(radius), across(size_t(w) * h, 0.0f);
    for (int y = 0; y < h; ++y)
      for (int i = -radius; i <= radius; ++i) {
        int from = std::max(0, -i), to = std::min(w, w - i);  // x + i on the row
        if (from < to)
          AddWeighted(&across[size_t(y) * w + from], &source[size_t(y) * w + from + i],
                      k[i + radius], to - from);
      }
    std::fill(glow.begin(), glow.end(), 0.0f);
    for (int y = 0; y < h; ++y)
      for (int i = -radius; i <= radius; ++i)
        if (y + i >= 0 && y + i < h)
          AddWeighted(&glow[size_t(y) * w], &across[size_t(y + i) * w], k[i + radius], w);
  }
  AColor light = effect.colour * effect.intensity;
  for (size_t i = 0; i < glow.size(); ++i) {
    if (glow[i] <= 0.0f) continue;
    AColor& c = image->pixels[i];
    c.r += light.r * glow[i];
    c.g += light.g * glow[i];
    c.b += light.b * glow[i];
  }
}
