// The shading context of one sample of a render: its place in camera space, its texture
// coordinates and their footprint, the time of the frame and the lights that reach it. Each
// render thread owns one and moves it from sample to sample.
#pragma once

#include "shade_context.h"

class RenderShadeContext : public ShadeContext {
 public:
  static constexpr int kMaxLights = 8;

  struct LightSample {
    Point3 dir;  // unit, camera space, towards the light
    AColor colour;
    bool reaches;
  };

  TimeValue time = 0;
  Point3 uvw, duvw, point, normal, view;
  AColor ambient;
  int lightCount = 0;
  LightSample lights[kMaxLights];

  TimeValue CurTime() override { return time; }
  Point3 UVW(int) override { return uvw; }
  Point3 DUVW(int) override { return duvw; }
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
};
