/*
 * Shades a surface as plain grey diffuse: ambient light plus each light's colour scaled by its
 * cosine to the normal, all halved by the albedo.
 */
#include "mtl.h"

Mtl::Mtl() = default;
Mtl::~Mtl() = default;

SClass_ID Mtl::SuperClassID() { return MATERIAL_CLASS_ID; }

void Mtl::Shade(ShadeContext& sc) {
  if (gbufID != 0) sc.out.gbufId = static_cast<int>(gbufID);
  const AColor albedo(0.5f, 0.5f, 0.5f, 1.0f);
  AColor lit = sc.Ambient();
  Point3 n = sc.N();
  for (int i = 0; i < sc.NumLights(); ++i) {
    Point3 dir;
    AColor colour;
    if (!sc.Light(i, dir, colour)) continue;
    float cosine = DotProd(n, dir);
    // A light behind the surface would otherwise subtract colour.
    if (cosine > 0.0f) lit += colour * cosine;
  }
  sc.out.c = AColor(albedo.r * lit.r, albedo.g * lit.g, albedo.b * lit.b, 1.0f);
}
