// Texmap: a texture that the renderer samples through a ShadeContext.
#pragma once

#include "color.h"
#include "mtlbase.h"
#include "shade_context.h"

class CORE_API Texmap : public MtlBase {
 public:
  Texmap();
  ~Texmap() override;

  SClass_ID SuperClassID() override;  // TEXMAP_CLASS_ID

  virtual AColor EvalColor(ShadeContext& sc);         // opaque black
  virtual float EvalMono(ShadeContext& sc);           // mean of EvalColor's r, g, b
  virtual Point3 EvalNormalPerturb(ShadeContext& sc); // (0, 0, 0)
};
