// The kinds of coverage a pixel keeps, and one rank of it: a key (a shape's name, a material's
// name, or a G-buffer id, as matte_names.h numbers them) and its share of the pixel's samples.
#pragma once

enum class MatteType { kShape, kMaterial, kId };
constexpr int kMatteTypes = 3;

struct MatteRank {
  int key = -1;  // -1: an empty rank
  float coverage = 0.0f;
};
