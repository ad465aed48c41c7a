// The shading context of one sample of a render: its place in camera space, its texture
// coordinates and their footprint, the time of the frame and the lights that reach it. Each
// render thread owns one and moves it from sample to sample.
#pragma once

#include "camera_rays.h"
#include "shade_context.h"
#include "shape_index.h"

class RenderShadeContext : public ShadeContext {
 public:
  static constexpr int kMaxLights = 8;

  struct LightSample {
    Point3 dir;  // unit, camera space, towards the light
    AColor colour;
    bool reaches;
  };

  TimeValue time = 0;
  Point3 uvw, point, normal, view;
  AColor ambient;
  int lightCount = 0;
  LightSample lights[kMaxLights];

  // The footprint and the derivatives are worked out only when a map asks for them: the sample
  // leaves here what they need, and clears duvwKnown and derivativesKnown.
  const CameraRays* rays = nullptr;
  const ShapeIndex* index = nullptr;
  const Shape* shape = nullptr;
  const Hit* hit = nullptr;                      // in world space
  float sampleX = 0, sampleY = 0, cellSize = 0;  // in pixels
  bool duvwKnown = false, derivativesKnown = false;
  Point3 duvw, duvwDx, duvwDy;

  TimeValue CurTime() override { return time; }
  Point3 UVW(int) override { return uvw; }
  // The change of UV over the sample's cell: for planes, spheres and boxes from the same shape
  // seen one cell to the right and one cell down; for a mesh, whose neighbouring triangles
  // another ray might miss, from the derivatives.
  Point3 DUVW(int) override;
  // From the surface's UV gradients and the camera's step from pixel to pixel on the plane
  // that touches the surface there.
  Point3 DUVWdx(int) override;
  Point3 DUVWdy(int) override;
  Point3 P() override { return point; }
  Point3 N() override { return normal; }
  Point3 V() override { return view; }
  int NumLights() override { return lightCount; }
  BOOL Light(int i, Point3& dirToLight, AColor& colour) override {
    if (i < 0 || i >= lightCount || !lights[i].reaches) return FALSE;
    dirToLight = lights[i].dir;
    colour = lights[i].colour;
    return TRUE;
  }
  AColor Ambient() override { return ambient; }

 private:
  void FindDerivatives();
};
