#include "gbuffer.h"

#include <cassert>
#include <new>

namespace {

bool Kept(const GBufferLayout& layout, int type) {
  return layout.shapeMattes || type == int(MatteType::kId);
}

}  // namespace

GBuffer::GBuffer(int width, int height, int samples, const GBufferLayout& layout)
    : width_(width),
      height_(height),
      samples_(samples),
      layout_(layout),
      pixelIds_(size_t(width) * height, 0) {
  assert(samples >= 1 && samples <= kMaxSamples);
  assert(layout.ranks >= 1 && layout.ranks <= kMaxRanks);
  // Beyond what a vector can index is simply more memory than there is.
  double ranks = double(width) * height * layout.ranks;
  if (ranks > double(ranks_[0].max_size())) throw std::bad_alloc();
  for (int t = 0; t < kMatteTypes; ++t)
    if (Kept(layout, t)) ranks_[t].resize(size_t(ranks));
}

size_t GBuffer::BytesPerPixel(const GBufferLayout& layout) {
  size_t bytes = sizeof(int);
  for (int t = 0; t < kMatteTypes; ++t)
    if (Kept(layout, t)) bytes += layout.ranks * sizeof(MatteRank);
  return bytes;
}

float GBuffer::Coverage(int x, int y, int id) const {
  const MatteRank* ranks = RanksOf(MatteType::kId, x, y);
  for (int r = 0; r < layout_.ranks; ++r)
    if (ranks[r].key == id) return ranks[r].coverage;
  return 0.0f;
}

const MatteRank* GBuffer::RanksOf(MatteType type, int x, int y) const {
  static const MatteRank kNone[kMaxRanks];
  const std::vector<MatteRank>& ranks = ranks_[int(type)];
  return ranks.empty() ? kNone : &ranks[Index(x, y) * layout_.ranks];
}

void GBuffer::Store(int x, int y, const PixelCoverage& pixel) {
  pixelIds_[Index(x, y)] = pixel.MajorityId();
  for (int t = 0; t < kMatteTypes; ++t)
    if (!ranks_[t].empty())
      pixel.Ranks(MatteType(t), layout_.ranks, &ranks_[t][Index(x, y) * layout_.ranks]);
}
