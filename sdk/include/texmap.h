// Texmap: a texture that the renderer samples through a ShadeContext.
#pragma once

#include "color.h"
#include "mtlbase.h"
#include "shade_context.h"

class Bitmap;

class CORE_API Texmap : public MtlBase {
 public:
  Texmap();
  ~Texmap() override;

  SClass_ID SuperClassID() override;  // TEXMAP_CLASS_ID

  virtual AColor EvalColor(ShadeContext& sc);         // opaque black
  virtual float EvalMono(ShadeContext& sc);           // mean of EvalColor's r, g, b
  virtual Point3 EvalNormalPerturb(ShadeContext& sc); // (0, 0, 0)

  // Draws the texture at time t into the whole of `bm`: Update(t) first, then
  // one EvalColor at each pixel's centre, with UVW running from (0, 1) at the
  // top-left corner to (1, 0) at the bottom-right and P = (u - 0.5, v - 0.5, 0)
  // times `scale3D` for solid textures. Colours are clamped to 0..1. `filter`
  // asks for filtered samples; the default takes point samples either way.
  virtual void RenderBitmap(TimeValue t, Bitmap* bm, float scale3D = 1.0f, BOOL filter = FALSE);
};
