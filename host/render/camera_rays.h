// The camera's rays, and its space: the host's shading context gives points and directions in
// camera space, x to the right, y up, the camera looking down -z.
#pragma once

#include "ray.h"
#include "scene.h"

class CameraRays {
 public:
  CameraRays(const Camera& camera, int width, int height);

  // The ray through image position (x, y), in pixels from the top-left corner.
  Ray Through(float x, float y) const;

  // How a point on a surface moves as the sample moves one pixel to the right (*dx) and one down
  // (*dy): the camera ray through (x, y) met at `point`, on the plane there of unit `normal`.
  void SurfaceSteps(float x, float y, const Point3& point, const Point3& normal, Point3* dx,
                    Point3* dy) const;

  Point3 ToCameraPoint(const Point3& world) const { return ToCameraDir(world - eye_); }
  Point3 ToCameraDir(const Point3& d) const {
    return Point3(DotProd(d, right_), DotProd(d, up_), -DotProd(d, forward_));
  }

 private:
  Point3 eye_, forward_, right_, up_;
  float halfWidth_, halfHeight_;  // of the image plane at distance 1
  int width_, height_;
};
