/*
 * Keeps one majority id a pixel and, for each matte type the layout keeps, a flat array of ranks_
 * ranks a pixel, row by row. Store fills both from a pixel's sample counts, and the coverage
 * readers search a pixel's ranks for an id. A type not kept has a null buffer, which Storage and
 * Store skip and RanksOf answers with shared empty ranks.
 */
#include "gbuffer.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>

#include "streamed_stores.h"

namespace {

bool Kept(const GBufferLayout& layout, int type) {
  return layout.shapeMattes || type == int(MatteType::kId);
}

// A pixel of n samples sees at most n names: more ranks would always be empty.
int KeptRanks(const GBufferLayout& layout, int samples) { return std::min(layout.ranks, samples); }

}  // namespace

GBuffer::GBuffer(int width, int height, int samples, const GBufferLayout& layout)
    : GBuffer(width, height, samples, layout, true) {}

GBuffer GBuffer::Unfilled(int width, int height, int samples, const GBufferLayout& layout) {
  return GBuffer(width, height, samples, layout, false);
}

GBuffer::GBuffer(int width, int height, int samples, const GBufferLayout& layout, bool fill)
    : width_(width), height_(height), samples_(samples), layout_(layout),
      ranks_(KeptRanks(layout, samples)) {
  assert(samples >= 1 && samples <= kMaxSamples);
  assert(layout.ranks >= 1 && layout.ranks <= kMaxRanks);
  // Beyond what the address space can index is simply more memory than there is.
  size_t pixels = size_t(width) * height;
  // Multiplied as doubles, since size_t products can wrap on a 32-bit host. There 8192 x 8192
  // pixels of 6 ranks of 8 bytes come to about 3.2 GB, past PTRDIFF_MAX (2 GB), and throw before
  // anything is allocated. The test bounds the largest single buffer, not their sum.
  if (double(width) * height * ranks_ * sizeof(MatteRank) > double(PTRDIFF_MAX))
    throw std::bad_alloc();
  pixelIds_ = Allocate<int>(pixels);
  if (fill) std::fill_n(pixelIds_.get(), pixels, 0);
  for (int t = 0; t < kMatteTypes; ++t)
    if (Kept(layout, t)) {
      rankBuffers_[t] = Allocate<MatteRank>(pixels * ranks_);
      if (fill) std::fill_n(rankBuffers_[t].get(), pixels * ranks_, MatteRank());
    }
}

std::vector<ByteSpan> GBuffer::Storage() {
  size_t pixels = size_t(width_) * height_;
  std::vector<ByteSpan> spans = {{pixelIds_.get(), pixels * sizeof(int)}};
  for (const Buffer<MatteRank>& ranks : rankBuffers_)
    if (ranks) spans.push_back({ranks.get(), pixels * ranks_ * sizeof(MatteRank)});
  return spans;
}

// With 6 ranks asked for but 4 samples, 4 ranks count: 4 + 3 * 4 * 8 = 100 bytes with shape
// mattes, 4 + 4 * 8 = 36 without.
size_t GBuffer::BytesPerPixel(const GBufferLayout& layout, int samples) {
  size_t bytes = sizeof(int);
  for (int t = 0; t < kMatteTypes; ++t)
    if (Kept(layout, t)) bytes += KeptRanks(layout, samples) * sizeof(MatteRank);
  return bytes;
}

// An id that some samples saw but that did not make the kept ranks also gives 0.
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

// The shared empty ranks span one pixel, so a caller may step on to the next pixel, as CoverageRow
// does, only for a type that is kept.
const MatteRank* GBuffer::RanksOf(MatteType type, int x, int y) const {
  static const MatteRank kNone[kMaxRanks];
  const MatteRank* ranks = rankBuffers_[int(type)].get();
  return ranks ? ranks + Index(x, y) * ranks_ : kNone;
}

void GBuffer::Store(int x, int y, const PixelCoverage& pixel) {
  int id = pixel.MajorityId();
  StreamOut(&pixelIds_[Index(x, y)], &id, sizeof id);
  for (int t = 0; t < kMatteTypes; ++t)
    if (rankBuffers_[t]) {
      MatteRank ranks[kMaxRanks];
      pixel.Ranks(MatteType(t), ranks_, ranks);
      StreamOut(&rankBuffers_[t][Index(x, y) * ranks_], ranks, ranks_ * sizeof(MatteRank));
    }
}
