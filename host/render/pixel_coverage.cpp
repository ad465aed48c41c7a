/*
 * Counts one pixel's samples by key in small fixed arrays, then turns the counts into a majority
 * id and sorted ranks. Clear starts a pixel, Add takes its samples one by one, and MajorityId and
 * Ranks read the tallies without changing them.
 */
#include "pixel_coverage.h"

#include <cassert>

#include "matte_names.h"

void PixelCoverage::Tally::Add(int key) {
  for (int i = 0; i < size; ++i)
    if (keys[i] == key) return void(++counts[i]);
  // Needs no bound check here: a sample adds at most one key to a tally, so the limit on samples_
  // keeps size within the arrays.
  keys[size] = key;
  counts[size++] = 1;
}

void PixelCoverage::Clear() {
  samples_ = 0;
  // Resetting size is enough, since entries past it are not read and a new key starts its count at
  // 1.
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
  // A pixel sees few keys: insertion sort them, largest count first, the smaller key on a tie.
  int order[kMaxSamples], size = 0;
  for (int i = 0; i < t.size; ++i) {
    // Skipped ids still count in samples_: ids 0, 0, 3, 3 give id 3 a coverage of 0.5, not 1.
    if (type == MatteType::kId && (t.keys[i] < kFirstNamedId || t.keys[i] > kLastNamedId)) continue;
    int at = size++;
    for (; at > 0; --at) {
      int before = order[at - 1];
      if (t.counts[before] > t.counts[i] ||
          (t.counts[before] == t.counts[i] && t.keys[before] < t.keys[i]))
        break;
      order[at] = before;
    }
    order[at] = i;
  }
  for (int r = 0; r < count; ++r)
    out[r] = r < size
                 ? MatteRank{t.keys[order[r]], static_cast<float>(t.counts[order[r]]) / samples_}
                 : MatteRank();
}
