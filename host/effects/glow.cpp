#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "effects.h"
#include "parallel_for.h"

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
// the picture left out; bands of rows go to the helpers, each pass once the one before is done,
// and every row is summed as on one thread.
void ApplyGlow(const Effect& effect, const GBuffer& gbuffer, Image* image, TaskQueue* helpers) {
  int w = gbuffer.Width(), h = gbuffer.Height();
  const int rows = RowsAPiece(w, 16384);
  auto eachRow = [&](const std::function<void(int)>& row) {
    ParallelFor(helpers, (h + rows - 1) / rows, [&](int band) {
      for (int y = band * rows; y < std::min(h, (band + 1) * rows); ++y) row(y);
    });
  };
  std::unique_ptr<float[]> source(new float[size_t(w) * h]);  // every row written first
  std::vector<char> selects(h, 0);  // rows with a selected sample
  eachRow([&](int y) {
    float* row = &source[size_t(y) * w];
    gbuffer.CoverageRow(y, effect.id, row);
    selects[y] = std::any_of(row, row + w, [](float v) { return v > 0; });
  });
  if (std::find(selects.begin(), selects.end(), 1) == selects.end()) return;

  AColor light = effect.colour * effect.intensity;
  auto addRow = [&](int y, const float* glow) {
    AColor* pixels = &image->pixels[size_t(y) * w];
    for (int x = 0; x < w; ++x) {
      if (glow[x] <= 0.0f) continue;
      pixels[x].r += light.r * glow[x];
      pixels[x].g += light.g * glow[x];
      pixels[x].b += light.b * glow[x];
    }
  };
  int radius = static_cast<int>(std::floor(effect.size));
  if (radius <= 0) {
    eachRow([&](int y) { addRow(y, &source[size_t(y) * w]); });
    return;
  }
  std::vector<float> k = Kernel(radius);
  std::unique_ptr<float[]> across(new float[size_t(w) * h]), glow(new float[size_t(w) * h]);
  eachRow([&](int y) {
    float* row = &across[size_t(y) * w];
    std::fill(row, row + w, 0.0f);
    for (int i = -radius; i <= radius; ++i) {
      int from = std::max(0, -i), to = std::min(w, w - i);  // x + i on the row
      if (from < to)
        AddWeighted(row + from, &source[size_t(y) * w + from + i], k[i + radius], to - from);
    }
  });
  eachRow([&](int y) {
    float* row = &glow[size_t(y) * w];
    std::fill(row, row + w, 0.0f);
    for (int i = -radius; i <= radius; ++i)
      if (y + i >= 0 && y + i < h) AddWeighted(row, &across[size_t(y + i) * w], k[i + radius], w);
    addRow(y, row);
  });
}
