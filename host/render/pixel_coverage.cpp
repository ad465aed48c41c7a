#include "pixel_coverage.h"

#include <cassert>

#include "matte_names.h"

void PixelCoverage::Tally::Add(int key) {
  for (int i = 0; i < size; ++i)
    if (keys[i] == key) return void(++counts[i]);
  keys[size] = key;
  counts[size++] = 1;
}

void PixelCoverage::Clear() {
  samples_ = 0;
  for (Tally& t : tallies_) t.size = 0;
}

void PixelCoverage::Add(int shapeKey, int materialKey, int id) {
  assert(samples_ < kMaxSamples);
  ++samples_;
  if (shapeMattes_ && shapeKey >= 0) {
    tallies_[int(MatteType::kShape)].Add(shapeKey);
    tallies_[int(MatteType::kMaterial)].Add(materialKey);
  }
  tallies_[int(MatteType::kId)].Add(id);
}

int PixelCoverage::MajorityId() const {
  const Tally& t = tallies_[int(MatteType::kId)];
  int best = 0, bestCount = 0;
  for (int i = 0; i < t.size; ++i)
    if (t.counts[i] > bestCount || (t.counts[i] == bestCount && t.keys[i] < best))
      best = t.keys[i], bestCount = t.counts[i];
  return best;
}

void PixelCoverage::Ranks(MatteType type, int count, MatteRank* out) const {
  const Tally& t = tallies_[int(type)];
  auto ranked = [type](int key) {
    return type != MatteType::kId || (key >= kFirstNamedId && key <= kLastNamedId);
  };
  // A few ranks out of a few keys: selecting the largest again and again is quickest.
  bool taken[kMaxSamples] = {};
  for (int r = 0; r < count; ++r) {
    int best = -1;
    for (int i = 0; i < t.size; ++i) {
      if (taken[i] || !ranked(t.keys[i])) continue;
      if (best < 0 || t.counts[i] > t.counts[best] ||
          (t.counts[i] == t.counts[best] && t.keys[i] < t.keys[best]))
        best = i;
    }
    if (best < 0) {
      out[r] = MatteRank();
      continue;
    }
    taken[best] = true;
    out[r] = {t.keys[best], static_cast<float>(t.counts[best]) / samples_};
  }
}
