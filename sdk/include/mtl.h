// Mtl: a material, which the renderer asks for the colour of each sample of
// the surfaces it is assigned to. Its sub-textures are evaluated with the same
// ShadeContext, so the G-buffer ids that they write stay with the sample.
//
// Shade writes out.c. A material that has a G-buffer id of its own
// (MtlBase's gbufID, non-zero) writes it into out.gbufId before it evaluates
// its sub-textures, so that a texture's tag has the last word.
#pragma once

#include "mtlbase.h"
#include "shade_context.h"

class CORE_API Mtl : public MtlBase {
 public:
  Mtl();
  ~Mtl() override;

  SClass_ID SuperClassID() override;  // MATERIAL_CLASS_ID

  // Default: a grey diffuse surface, lit by sc's lights and ambient.
  virtual void Shade(ShadeContext& sc);
};
