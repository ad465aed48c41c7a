// The pixel whose ray, through its centre, meets the plane z = 0 nearest a point of it: where a
// test looks for what the camera shows at a place of a wall or a model standing in that plane.
#pragma once

#include <cmath>

#include "camera_rays.h"

struct PixelOnPlane {
  int x = -1, y = -1;
  float distance = 1e30f;  // from the point to where the pixel's ray meets the plane
};

inline PixelOnPlane NearestPixel(const CameraRays& rays, int width, int height, float px,
                                 float py) {
  PixelOnPlane best;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Ray r = rays.Through(x + 0.5f, y + 0.5f);
      Point3 at = r.origin + r.dir * (-r.origin.z / r.dir.z);
      float d = std::hypot(at.x - px, at.y - py);
      if (d < best.distance) best = {x, y, d};
    }
  return best;
}
