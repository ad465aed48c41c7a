// Image: a picture of linear RGBA floats, row by row from the top-left corner.
#pragma once

#include <vector>

#include "color.h"

struct Image {
  int width = 0, height = 0;
  std::vector<AColor> pixels;

  Image() = default;
  Image(int w, int h, AColor fill = AColor()) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  AColor& At(int x, int y) { return pixels[size_t(y) * width + x]; }
  const AColor& At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
