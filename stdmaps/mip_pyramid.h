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

#include <emmintrin.h>

#include <cstdint>
#include <vector>

#include "texel_source.h"
#include "texture_image.h"

class MipPyramid : public TexelSource {
 public:
  // Takes the picture over and builds its levels; may throw std::bad_alloc.
  explicit MipPyramid(TextureImage image);

  const TextureImage& Image() const { return image_; }
  // A level's values as held, four a texel, rows from the top: of level 0 the image's (bytes,
  // words or floats, TextureImage::Values), of the others 16-bit words or floats, linear;
  // TextureImage::Decode reads a texel of them as Texel does (sRGB for level 0 of an sRGB image).
  const uint8_t* LevelValues(int level) const {
    if (level == 0) return image_.Values();
    const Level& l = levels_[size_t(level) - 1];
    return l.floats.empty() ? reinterpret_cast<const uint8_t*>(l.words.data())
                            : reinterpret_cast<const uint8_t*>(l.floats.data());
  }
  int LevelBytesPerValue(int level) const {
    if (level == 0) return image_.BytesPerValue();
    return levels_[size_t(level) - 1].floats.empty() ? 2 : 4;
  }

  AColor Texel(int level, int x, int y) const override {
    if (level == 0) return image_.Texel(x, y);
    return levels_[size_t(level) - 1].Texel(x, y);
  }
  void Quad(int level, int x0, int x1, int y0, int y1, AColor out[4]) const override {
    if (level == 0) {
      out[0] = image_.Texel(x0, y0);
      out[1] = image_.Texel(x1, y0);
      out[2] = image_.Texel(x0, y1);
      out[3] = image_.Texel(x1, y1);
      return;
    }
    const Level& l = levels_[size_t(level) - 1];
    out[0] = l.Texel(x0, y0);
    out[1] = l.Texel(x1, y0);
    out[2] = l.Texel(x0, y1);
    out[3] = l.Texel(x1, y1);
  }

 private:
  struct Level {
    int width = 0, height = 0;
    std::vector<uint16_t> words;  // four values a texel, of a 16-bit level
    std::vector<float> floats;    // four values a texel, of a float level

    AColor Texel(int x, int y) const {
      size_t at = (static_cast<size_t>(y) * width + x) * 4;
      if (!floats.empty()) {
        const float* p = &floats[at];
        return AColor(p[0], p[1], p[2], p[3]);
      }
      // The four words widened and scaled at once: a lookup reads eight texels of these.
      __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&words[at]));
      __m128 values = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(four, _mm_setzero_si128())),
                                 _mm_set1_ps(1.0f / 65535.0f));
      AColor c;
      _mm_storeu_ps(&c.r, values);
      return c;
    }
  };

  void AddCoarserLevel();

  TextureImage image_;
  std::vector<Level> levels_;
};
