// ShadeContext: what the renderer knows about one sample, handed to every
// texture that shades it. Textures read the sample's place and write their
// outputs; `out.gbufId` is the G-buffer id that the renderer stores for the
// sample and that its effects select on.
#pragma once

#include "color.h"
#include "interval.h"
#include "sdk_export.h"

class ShadeOutput {
 public:
  int gbufId = 0;
};

class CORE_API ShadeContext {
 public:
  ShadeOutput out;

  virtual ~ShadeContext();
  virtual TimeValue CurTime() = 0;
  virtual Point3 UVW(int channel = 1) = 0;  // texture coordinates of the sample
  virtual Point3 P() = 0;                   // point shaded, in camera space
};
