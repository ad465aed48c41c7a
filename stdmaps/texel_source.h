// TexelSource: the texels of one picture's mip levels, as the texture filters read them. Level 0
// is the picture itself; each level after it halves each side, rounding down, to 1 at least.
// A texel is linear RGBA (the colour space already decoded), row 0 at the top.
//
// The filters read only through this interface, so that the levels can be held anywhere: whole
// in memory (MipPyramid) or in tiles that come and go. The levels' sizes are plain data, given
// once by the implementation (AddLevel), since a lookup asks for them at every tap. Texel and
// Quad may be called from many threads at once; their arguments must lie in the level:
// 0 <= level < Levels(), 0 <= x < Width(level), 0 <= y < Height(level).
#pragma once

#include <vector>

#include "color.h"

class TexelSource {
 public:
  virtual ~TexelSource() = default;
  int Levels() const { return static_cast<int>(sizes_.size()); }
  int Width(int level) const { return sizes_[static_cast<size_t>(level)].width; }
  int Height(int level) const { return sizes_[static_cast<size_t>(level)].height; }

  virtual AColor Texel(int level, int x, int y) const = 0;
  // The four texels that a bilinear tap blends, (x0, y0), (x1, y0), (x0, y1) and (x1, y1), in
  // that order into out[0..3]: one call where Texel takes four. A source that holds its texels
  // where one look-up finds the four may give them at once; by default, Texel four times.
  virtual void Quad(int level, int x0, int x1, int y0, int y1, AColor out[4]) const {
    out[0] = Texel(level, x0, y0);
    out[1] = Texel(level, x1, y0);
    out[2] = Texel(level, x0, y1);
    out[3] = Texel(level, x1, y1);
  }

 protected:
  // The next level's size, from level 0 on; may throw std::bad_alloc.
  void AddLevel(int width, int height) { sizes_.push_back({width, height}); }

 private:
  struct Size {
    int width, height;
  };
  std::vector<Size> sizes_;
};

// The size of the level after one of `size` texels along a side.
inline int NextLevelSize(int size) { return size > 1 ? size / 2 : 1; }
