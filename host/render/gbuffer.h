// GBuffer: the G-buffer id of every sample of a frame, and the id channel made from them.
//
// Sample s of pixel (x, y) keeps the out.gbufId that shading left in its context (0 where the
// sample saw only the background). A pixel's id is the id that covers most of its samples; on a
// tie the smaller id wins, so that the channel does not depend on the order of the samples.
#pragma once

#include <cstddef>
#include <vector>

class GBuffer {
 public:
  static constexpr int kMaxSamples = 256;

  GBuffer() = default;
  GBuffer(int width, int height, int samples);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Samples() const { return samples_; }

  int* SamplesOf(int x, int y) { return &sampleIds_[Index(x, y) * samples_]; }
  const int* SamplesOf(int x, int y) const { return &sampleIds_[Index(x, y) * samples_]; }

  // The id channel; valid once Resolve has run over every pixel.
  int Id(int x, int y) const { return pixelIds_[Index(x, y)]; }
  // The share of pixel (x, y)'s samples that carry `id`, 0 to 1.
  float Coverage(int x, int y, int id) const;

  // Sets the id of pixel (x, y) from its samples.
  void Resolve(int x, int y);

 private:
  size_t Index(int x, int y) const { return size_t(y) * width_ + x; }

  int width_ = 0, height_ = 0, samples_ = 1;
  std::vector<int> sampleIds_;
  std::vector<int> pixelIds_;
};
