#include "gbuffer.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace {

bool Kept(const GBufferLayout& layout, int type) {
  return layout.shapeMattes || type == int(MatteType::kId);
}

// A pixel of n samples sees at most n names: more ranks would always be empty.
int KeptRanks(const GBufferLayout& layout, int samples) { return std::min(layout.ranks, samples); }

}  // namespace

GBuffer::GBuffer(int width, int height, int samples, const GBufferLayout& layout)
    : width_(width),
      height_(height),
      samples_(samples),
      layout_(layout),
      ranks_(KeptRanks(layout, samples)),
      pixelIds_(size_t(width) * height, 0) {
  assert(samples >= 1 && samples <= kMaxSamples);
  assert(layout.ranks >= 1 && layout.ranks <= kMaxRanks);
  // Beyond what a vector can index is simply more memory than there is.
  double ranks = double(width) * height * ranks_;
  if (ranks > double(rankBuffers_[0].max_size())) throw std::bad_alloc();
  for (int t = 0; t < kMatteTypes; ++t)
    if (Kept(layout, t)) rankBuffers_[t].resize(size_t(ranks));
}

size_t GBuffer::BytesPerPixel(const GBufferLayout& layout, int samples) {
  size_t bytes = sizeof(int);
  for (int t = 0; t < kMatteTypes; ++t)
    if (Kept(layout, t)) bytes += KeptRanks(layout, samples) * sizeof(MatteRank);
  return bytes;
}

float GBuffer::Coverage(int x, int y, int id) const {
  const MatteRank* ranks = RanksOf(MatteType::kId, x, y);
  for (int r = 0; r < ranks_; ++r)
    if (ranks[r].key == id) return ranks[r].coverage;
  return 0.0f;
}

void GBuffer::CoverageRow(int y, int id, float* row) const {
  const MatteRank* ranks = RanksOf(MatteType::kId, 0, y);  // id ranks are kept for every pixel
  for (int x = 0; x < width_; ++x, ranks += ranks_) {
    row[x] = 0.0f;
    for (int r = 0; r < ranks_; ++r)
      if (ranks[r].key == id) {
        row[x] = ranks[r].coverage;
        break;
      }
  }
}

const MatteRank* GBuffer::RanksOf(MatteType type, int x, int y) const {
  static const MatteRank kNone[kMaxRanks];
  const std::vector<MatteRank>& ranks = rankBuffers_[int(type)];
  return ranks.empty() ? kNone : &ranks[Index(x, y) * ranks_];
}

void GBuffer::Store(int x, int y, const PixelCoverage& pixel) {
  pixelIds_[Index(x, y)] = pixel.MajorityId();
  for (int t = 0; t < kMatteTypes; ++t)
    if (!rankBuffers_[t].empty())
      pixel.Ranks(MatteType(t), ranks_, &rankBuffers_[t][Index(x, y) * ranks_]);
}
