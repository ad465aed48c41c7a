/*
 * Finds how texture coordinates change across the image: from UV gradients for a shape with an
 * instance, otherwise by casting two neighbouring rays. Results are cached behind flags, so later
 * calls return the first answer.
 */
#include "render_shade_context.h"

#include <cmath>

namespace {

// How far apart two texture coordinates lie, 0..1 wrapping, so that the seam of a sphere does
// not read as a huge footprint.
float UvDistance(float a, float b) {
  // 0.98 and 0.01 lie 0.97 apart directly but 0.03 across the seam, and the smaller is taken.
  float d = std::fabs(a - b);
  return std::fmin(d, std::fabs(1.0f - d));
}

}  // namespace

Point3 RenderShadeContext::DUVW(int) {
  if (duvwKnown) return duvw;
  duvwKnown = true;
  if (shape && shape->instance >= 0) {
    FindDerivatives();
    duvw = Point3(std::fabs(duvwDx.x) + std::fabs(duvwDy.x),
                  std::fabs(duvwDx.y) + std::fabs(duvwDy.y), 0) *
           cellSize;
    return duvw;
  }
  // A neighbouring ray that misses the shape adds nothing, so at a silhouette the footprint comes
  // out smaller, down to 0.
  Hit right, down;
  float du = 0, dv = 0;
  if (shape && Intersect(*shape, rays->Through(sampleX + cellSize, sampleY), 1e-4f, 1e30f, &right)) {
    du += UvDistance(right.uvw.x, uvw.x);
    dv += UvDistance(right.uvw.y, uvw.y);
  }
  if (shape && Intersect(*shape, rays->Through(sampleX, sampleY + cellSize), 1e-4f, 1e30f, &down)) {
    du += UvDistance(down.uvw.x, uvw.x);
    dv += UvDistance(down.uvw.y, uvw.y);
  }
  duvw = Point3(du, dv, 0);
  return duvw;
}

Point3 RenderShadeContext::DUVWdx(int) {
  FindDerivatives();
  return duvwDx;
}

Point3 RenderShadeContext::DUVWdy(int) {
  FindDerivatives();
  return duvwDy;
}

void RenderShadeContext::FindDerivatives() {
  if (derivativesKnown) return;
  // Set before the early return, so that absent inputs leave zero derivatives cached as the
  // answer.
  derivativesKnown = true;
  duvwDx = duvwDy = Point3();
  if (!index || !hit || !rays) return;
  Point3 gradU, gradV, dx, dy;
  index->UvGradients(*hit, &gradU, &gradV);
  rays->SurfaceSteps(sampleX, sampleY, hit->point, hit->surface, &dx, &dy);
  duvwDx = Point3(DotProd(gradU, dx), DotProd(gradV, dx), 0);
  duvwDy = Point3(DotProd(gradU, dy), DotProd(gradV, dy), 0);
}
