#include "gbuffer.h"

#include <algorithm>
#include <cassert>

GBuffer::GBuffer(int width, int height, int samples)
    : width_(width),
      height_(height),
      samples_(samples),
      sampleIds_(size_t(width) * height * samples, 0),
      pixelIds_(size_t(width) * height, 0) {
  assert(samples >= 1 && samples <= kMaxSamples);
}

float GBuffer::Coverage(int x, int y, int id) const {
  const int* ids = SamplesOf(x, y);
  int count = 0;
  for (int s = 0; s < samples_; ++s) count += ids[s] == id;
  return static_cast<float>(count) / samples_;
}

void GBuffer::Resolve(int x, int y) {
  const int* ids = SamplesOf(x, y);
  int sorted[kMaxSamples];
  std::copy(ids, ids + samples_, sorted);
  std::sort(sorted, sorted + samples_);
  // Runs of equal ids in ascending order: a later run wins only with strictly more samples.
  int best = sorted[0], bestCount = 0;
  for (int s = 0; s < samples_;) {
    int run = s;
    while (run < samples_ && sorted[run] == sorted[s]) ++run;
    if (run - s > bestCount) best = sorted[s], bestCount = run - s;
    s = run;
  }
  pixelIds_[Index(x, y)] = best;
}
