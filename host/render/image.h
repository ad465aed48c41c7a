// Image: a picture of linear RGBA floats, row by row from the top-left corner.
#pragma once

#include <vector>

#include "color.h"
#include "left_as_allocated.h"

struct Image {
  int width = 0, height = 0;
  std::vector<AColor, LeftAsAllocated<AColor>> pixels;  // sized without a value: see Unfilled

  Image() = default;
  Image(int w, int h, AColor fill = AColor()) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  // Pixels as the allocator gave them, for work that writes every one before any is read: a fill
  // would be a pass over fresh memory on one thread.
  static Image Unfilled(int w, int h) {
    Image image;
    image.width = w, image.height = h;
    image.pixels.resize(size_t(w) * h);
    return image;
  }
  AColor& At(int x, int y) { return pixels[size_t(y) * width + x]; }
  const AColor& At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
