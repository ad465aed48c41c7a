// ShadeContext: what the renderer knows about one sample, handed to every
// texture that shades it. Textures read the sample's place and write their
// outputs; `out.gbufId` is the G-buffer id that the renderer stores for the
// sample and that its effects select on.
//
// One context serves one sample on one thread at a time: evaluation writes
// into it and into nothing shared.
#pragma once

#include <windows.h>

#include "color.h"
#include "interval.h"
#include "sdk_export.h"

// What shading leaves for the renderer: the G-buffer id of the sample and, from
// a material, the colour seen.
class ShadeOutput {
 public:
  int gbufId = 0;
  AColor c;  // written by Mtl::Shade: the colour seen along V, alpha its coverage
};

class CORE_API ShadeContext {
 public:
  ShadeOutput out;

  virtual ~ShadeContext();
  virtual TimeValue CurTime() = 0;
  virtual Point3 UVW(int channel = 1) = 0;  // texture coordinates of the sample
  virtual Point3 P() = 0;                   // point shaded, in camera space
  // How much UVW changes across the sample's footprint, for filtering.
  virtual Point3 DUVW(int channel = 1);     // (0, 0, 0): a point sample
  virtual Point3 N();                       // unit normal, camera space: (0, 0, 1)
  virtual Point3 V();                       // unit direction from the eye: (0, 0, -1)
  virtual BOOL InMtlEditor();               // FALSE: a sample of a real render

  // The lights that reach the sample, for materials. Light i gives the unit
  // direction from P towards it and the colour it brings there, shadows
  // applied; FALSE when it does not reach P.
  virtual int NumLights();                                     // 0
  virtual BOOL Light(int i, Point3& dirToLight, AColor& colour);  // FALSE
  virtual AColor Ambient();                                    // black

  // How UVW changes from this sample to the same surface one pixel to the right (dx) and one
  // pixel down (dy): its derivatives along the picture's x and y, for filtered lookups.
  // (0, 0, 0): a point sample.
  virtual Point3 DUVWdx(int channel = 1);
  virtual Point3 DUVWdy(int channel = 1);
};
