// PixelCoverage: one pixel's samples counted by what they saw, as they are shaded, so that the
// G-buffer keeps coverage by name without a name per sample. Every sample weighs the same, as in
// the beauty (a box filter over the pixel), so that a coverage times the beauty is that name's
// part of the pixel.
#pragma once

#include "matte_rank.h"

class PixelCoverage {
 public:
  static constexpr int kMaxSamples = 256;

  explicit PixelCoverage(bool shapeMattes) : shapeMattes_(shapeMattes) {}

  void Clear();
  // One sample: its shape's and material's keys (-1 when it saw only the background) and its
  // final G-buffer id (0 for none).
  void Add(int shapeKey, int materialKey, int id);

  // The id that most samples carry, 0 included; on a tie the smaller id, so that the id channel
  // does not depend on the order of the samples.
  int MajorityId() const;
  // The `count` keys of `type` with the largest coverage, largest first (on a tie the smaller
  // key first), padded with empty ranks. Id 0 and ids outside 1..255 have no rank.
  void Ranks(MatteType type, int count, MatteRank* out) const;

 private:
  struct Tally {
    int keys[kMaxSamples];
    int counts[kMaxSamples];
    int size = 0;
    void Add(int key);
  };

  bool shapeMattes_;
  int samples_ = 0;
  Tally tallies_[kMatteTypes];
};
