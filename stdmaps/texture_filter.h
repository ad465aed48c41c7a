// Filtered lookups into a picture's mip levels (texel_source.h), over the footprint of a sample.
//
// A lookup is placed in picture units: (x, y) run 0..1 across the picture, y down (row 0 at
// y = 0), and the footprint is how they change one pixel right (dx) and one pixel down (dy).
// With `texels` W by H at level 0, the footprint's two sides measure |(dx.x W, dx.y H)| and
// |(dy.x W, dy.y H)| texels.
//
// - nearest: the texel of level 0 that holds the point; no footprint, no blending, for ids.
// - bilinear: the four texels of level 0 nearest the point, blended; no footprint.
// - trilinear: bilinear in the two levels whose texels are nearest the footprint's longer side
//   (level log2 of it), blended by the fraction between them; a footprint under one texel
//   reads level 0 bilinearly.
// - anisotropic: up to `maxTaps` trilinear taps spread evenly along the footprint's longer
//   side, each at the level of the longer side divided by the taps (the shorter side at
//   least), averaged: sharp across a surface seen edge on, where trilinear blurs.
//
// The wrap mode says what lies beyond the picture's edges, for each level: repeat (copies),
// clamp (the edge texels go on) or mirror (copies flipped at every edge).
#pragma once

#include "color.h"
#include "texel_source.h"

// In the order of the Bitmap's `filter` and `wrap` words.
enum class TextureFilter { kTrilinear, kAnisotropic, kNearest, kBilinear };
enum class TextureWrap { kRepeat, kClamp, kMirror };

struct TextureFootprint {
  double x = 0, y = 0;       // the point, in picture units
  float dxdx = 0, dydx = 0;  // its change one pixel right
  float dxdy = 0, dydy = 0;  // and one pixel down
};

struct TextureLookup {
  TextureFilter filter = TextureFilter::kTrilinear;
  TextureWrap wrap = TextureWrap::kRepeat;
  int maxTaps = 16;  // of anisotropic
};

// The filtered value at the footprint; `texels` must have a level 0 of one texel at least.
AColor Lookup(const TexelSource& texels, const TextureLookup& how, const TextureFootprint& at);

// The texel of `level` that holds (x, y), and the bilinear blend of the four nearest, the two
// taps that the filters are made of.
AColor NearestTexel(const TexelSource& texels, int level, TextureWrap wrap, double x, double y);
AColor BilinearTap(const TexelSource& texels, int level, TextureWrap wrap, double x, double y);

// Texel index i of a side of n texels, wrapped into 0..n-1.
int WrapTexel(int i, int n, TextureWrap wrap);
