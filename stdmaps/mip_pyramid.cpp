/*
 * The constructor records level 0's size, then runs AddCoarserLevel until both sides are 1: 5 x 2
 * gives 2 x 1, then 1 x 1. Each run gets the weights of both axes from BoxTaps, reads the last
 * level through Texel and stores the filtered result. Each level thus builds on the stored,
 * already rounded values of the one before.
 */
#include "mip_pyramid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

struct Tap {
  int index;
  float weight;
};

// For each of the `to` texels of a side, the texels of the `from` before it that its footprint
// covers, each weighted by the part covered, the weights of a texel adding up to 1.
std::vector<std::vector<Tap>> BoxTaps(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
  double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    double begin = i * scale, end = (i + 1) * scale;
    int first = static_cast<int>(std::floor(begin));
    // Rounding may carry end just past from, and ceil would then name a texel beyond the side.
    int last = std::min(from, static_cast<int>(std::ceil(end)));
    for (int j = first; j < last; ++j) {
      // From 5 to 2, texel 0 spans 0 to 2.5: it covers 1, 1 and 0.5, so the weights are 0.4, 0.4
      // and 0.2.
      double covered = std::min<double>(j + 1, end) - std::max<double>(j, begin);
      if (covered > 0) taps[size_t(i)].push_back({j, static_cast<float>(covered / scale)});
    }
  }
  return taps;
}

}  // namespace

MipPyramid::MipPyramid(TextureImage image) : image_(std::move(image)) {
  // An empty picture keeps zero levels; Levels() is then 0.
  if (image_.Width() == 0) return;
  AddLevel(image_.Width(), image_.Height());
  while (Width(Levels() - 1) > 1 || Height(Levels() - 1) > 1) AddCoarserLevel();
}

void MipPyramid::AddCoarserLevel() {
  int from = Levels() - 1;
  int fromWidth = Width(from), fromHeight = Height(from);
  Level level;
  level.width = NextLevelSize(fromWidth);
  level.height = NextLevelSize(fromHeight);
  size_t values = static_cast<size_t>(level.width) * level.height * 4;
  bool floats = image_.IsFloat();
  if (floats)
    level.floats.resize(values);
  else
    level.words.resize(values);

  std::vector<std::vector<Tap>> across = BoxTaps(fromWidth, level.width);
  std::vector<std::vector<Tap>> down = BoxTaps(fromHeight, level.height);
  std::vector<AColor> row(static_cast<size_t>(level.width));
  for (int y = 0; y < level.height; ++y) {
    std::fill(row.begin(), row.end(), AColor(0, 0, 0, 0));
    // The box is separable: a texel's weight is tx.weight * ty.weight.
    for (const Tap& ty : down[size_t(y)])
      for (int x = 0; x < level.width; ++x) {
        AColor sum(0, 0, 0, 0);
        for (const Tap& tx : across[size_t(x)])
          sum += MipPyramid::Texel(from, tx.index, ty.index) * tx.weight;
        row[size_t(x)] += sum * ty.weight;
      }
    for (int x = 0; x < level.width; ++x) {
      size_t at = (static_cast<size_t>(y) * level.width + x) * 4;
      const float c[4] = {row[size_t(x)].r, row[size_t(x)].g, row[size_t(x)].b, row[size_t(x)].a};
      for (int k = 0; k < 4; ++k) {
        // Clamping keeps the rounded value within a word; 0.5 is stored as 32768.
        if (floats)
          level.floats[at + k] = c[k];
        else
          level.words[at + k] =
              static_cast<uint16_t>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 65535.0f));
      }
    }
  }
  // Size and texels are added as a pair, since level n's texels are levels_[n - 1].
  AddLevel(level.width, level.height);
  levels_.push_back(std::move(level));
}
