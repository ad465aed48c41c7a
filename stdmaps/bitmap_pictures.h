// BitmapPictures: what a Bitmap's file name stands for, read with its mip levels: one picture,
// or, for a name holding <UDIM> (udim_tiles.h), each tile there, tile 1001 over u 0..1, v 0..1.
//
// A lookup of one picture takes the wrap mode asked for. Of UDIM tiles, it reads the tile whose
// square holds the point, clamped at the tile's edges (the wrap mode does not carry across
// tiles, which are pictures of their own), and black with alpha 0 where no tile is. A tile read
// there that lies outside the span of the tiles present (which the scene's loader lists) is noted
// with the bitmap manager once, for the host to list after a render.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "texel_source.h"
#include "texture_filter.h"
#include "texture_image.h"

class BitmapPictures {
 public:
  // Reads the picture (one the host holds in memory by that name before a file) or the tiles;
  // false when there is none, or one cannot be read, the set then empty.
  bool Read(const std::string& name, TextureColorSpace space);
  bool Empty() const { return !single_ && tiles_.empty(); }

  // At a footprint in units of the first picture or tile (texture_filter.h): x along u, y down
  // from v = 1. The set must not be empty.
  AColor Lookup(const TextureLookup& how, const TextureFootprint& at) const;

 private:
  void Clear();
  void NoteMissing(int column, int row) const;

  std::unique_ptr<const TexelSource> single_;
  int rows_ = 0;
  std::vector<std::unique_ptr<const TexelSource>> tiles_;  // kUdimColumns a row; null: none
  std::string name_;                                       // of the tiles, holding <UDIM>
  int spanColumns_[2] = {0, 0}, spanRows_[2] = {0, 0};     // the least and greatest present
  mutable std::unique_ptr<std::atomic<bool>[]> noted_;     // a flag a tile number, from 1001
};
