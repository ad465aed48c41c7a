#include "texmap.h"

Texmap::Texmap() = default;
Texmap::~Texmap() = default;

SClass_ID Texmap::SuperClassID() { return TEXMAP_CLASS_ID; }

AColor Texmap::EvalColor(ShadeContext&) { return AColor(0, 0, 0, 1); }

float Texmap::EvalMono(ShadeContext& sc) {
  AColor c = EvalColor(sc);
  return (c.r + c.g + c.b) / 3.0f;
}

Point3 Texmap::EvalNormalPerturb(ShadeContext&) { return Point3(0, 0, 0); }
