// GBuffer: what the samples of each pixel of a frame saw, as the id channel and as coverage.
//
// A pixel's id is the G-buffer id that most of its samples carry (on a tie the smaller id). Its
// coverage is kept in ranks for each matte type: the shapes' and materials' names (when shape
// mattes are on) and the G-buffer ids 1 to 255 that its samples saw, each with its share of the
// samples, largest first. Effects and mattes read the same coverage.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "matte_rank.h"
#include "pixel_coverage.h"
#include "touch_pages.h"

struct GBufferLayout {
  int ranks = 6;            // ranks kept a pixel for each type
  bool shapeMattes = true;  // coverage by shape and by material too, not only by id
};

class GBuffer {
 public:
  static constexpr int kMaxSamples = PixelCoverage::kMaxSamples;
  static constexpr int kMaxRanks = 16;

  GBuffer() = default;
  // Every pixel with id 0 and empty ranks.
  GBuffer(int width, int height, int samples, const GBufferLayout& layout = GBufferLayout());
  // Buffers as they come from the allocator, for a frame whose tiles store every pixel: filling
  // them first would be a pass over fresh memory on one thread, most of a small frame's setup.
  // The renderer touches their pages on all of its threads instead (Storage, TouchPages).
  static GBuffer Unfilled(int width, int height, int samples,
                          const GBufferLayout& layout = GBufferLayout());
  // Its buffers' bytes, for touching their pages ahead of the tiles (TouchPages).
  std::vector<ByteSpan> Storage();

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Samples() const { return samples_; }
  const GBufferLayout& Layout() const { return layout_; }

  int Id(int x, int y) const { return pixelIds_[Index(x, y)]; }
  // The share of pixel (x, y)'s samples that carry `id` (1 to 255), 0 to 1.
  float Coverage(int x, int y, int id) const;
  // Coverage(x, y, id) for every x of row y, into row[0..Width()).
  void CoverageRow(int y, int id, float* row) const;
  // The ranks kept a pixel: Layout().ranks, or the number of samples when that is smaller, since
  // no pixel sees more names than it has samples. Files pad them with empty ranks.
  int Ranks() const { return ranks_; }
  // Ranks() ranks of `type` at (x, y), the pixels after it on its row following one after
  // another. With shape mattes off, the shapes' and materials' are one pixel's empty ranks.
  const MatteRank* RanksOf(MatteType type, int x, int y) const;

  // Keeps pixel (x, y)'s id and ranks from its samples, in streamed stores: the thread that
  // stores pixels calls StreamedStoresDone before another reads them.
  void Store(int x, int y, const PixelCoverage& pixel);

  // The bytes a pixel of these buffers takes, for the frame's memory model.
  static size_t BytesPerPixel(const GBufferLayout& layout, int samples);

 private:
  // Raw storage: ints and ranks are implicit-lifetime types, so the allocator's bytes hold them.
  template <typename T>
  struct Unset {
    void operator()(T* p) const { ::operator delete[](p); }
  };
  template <typename T>
  using Buffer = std::unique_ptr<T[], Unset<T>>;
  template <typename T>
  static Buffer<T> Allocate(size_t count) {
    return Buffer<T>(static_cast<T*>(::operator new[](count * sizeof(T))));
  }

  GBuffer(int width, int height, int samples, const GBufferLayout& layout, bool fill);
  size_t Index(int x, int y) const { return size_t(y) * width_ + x; }

  int width_ = 0, height_ = 0, samples_ = 1;
  GBufferLayout layout_;
  int ranks_ = 1;
  Buffer<int> pixelIds_;
  Buffer<MatteRank> rankBuffers_[kMatteTypes];  // null for a type the layout does not keep
};
