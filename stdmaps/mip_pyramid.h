// MipPyramid: a picture and its mip levels, built once and held whole in memory.
//
// Each level is made from the one before by a box filter over the exact footprint: a texel of
// the new level is the mean of the area of the level before that it covers, a texel covered in
// part weighted by the part, so that a side of odd size (5 to 2: 2.5 texels a texel) loses no
// texel and shifts nothing, and each level keeps the picture's mean. The filter runs on linear
// values. Level 0 stays the picture as it was read (texture_image.h); the levels after it are
// held at 16 bits a value for 8- and 16-bit pictures (their linear values lie in 0..1) and as
// floats for float pictures, so that values beyond 0..1 stay.
#pragma once

#include <cstdint>
#include <vector>

#include "texel_source.h"
#include "texture_image.h"

class MipPyramid : public TexelSource {
 public:
  // Takes the picture over and builds its levels; may throw std::bad_alloc.
  explicit MipPyramid(TextureImage image);

  const TextureImage& Image() const { return image_; }

  int Levels() const override { return static_cast<int>(levels_.size()) + 1; }
  int Width(int level) const override {
    return level == 0 ? image_.Width() : levels_[size_t(level) - 1].width;
  }
  int Height(int level) const override {
    return level == 0 ? image_.Height() : levels_[size_t(level) - 1].height;
  }
  AColor Texel(int level, int x, int y) const override {
    if (level == 0) return image_.Texel(x, y);
    const Level& l = levels_[size_t(level) - 1];
    size_t at = (static_cast<size_t>(y) * l.width + x) * 4;
    if (!l.floats.empty()) {
      const float* p = &l.floats[at];
      return AColor(p[0], p[1], p[2], p[3]);
    }
    const uint16_t* p = &l.words[at];
    constexpr float k = 1.0f / 65535.0f;
    return AColor(p[0] * k, p[1] * k, p[2] * k, p[3] * k);
  }

 private:
  struct Level {
    int width = 0, height = 0;
    std::vector<uint16_t> words;  // four values a texel, of a 16-bit level
    std::vector<float> floats;    // four values a texel, of a float level
  };

  void AddLevel();

  TextureImage image_;
  std::vector<Level> levels_;
};
