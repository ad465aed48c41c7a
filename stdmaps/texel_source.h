// TexelSource: the texels of one picture's mip levels, as the texture filters read them. Level 0
// is the picture itself; each level after it halves each side, rounding down, to 1 at least.
// A texel is linear RGBA (the colour space already decoded), row 0 at the top.
//
// The filters read only through this interface, so that the levels can be held anywhere: whole
// in memory (MipPyramid) or in tiles that come and go. Texel may be called from many threads at
// once; its arguments must lie in the level: 0 <= level < Levels(), 0 <= x < Width(level),
// 0 <= y < Height(level).
#pragma once

#include "color.h"

class TexelSource {
 public:
  virtual ~TexelSource() = default;
  virtual int Levels() const = 0;
  virtual int Width(int level) const = 0;
  virtual int Height(int level) const = 0;
  virtual AColor Texel(int level, int x, int y) const = 0;
};

// The size of the level after one of `size` texels along a side.
inline int NextLevelSize(int size) { return size > 1 ? size / 2 : 1; }
