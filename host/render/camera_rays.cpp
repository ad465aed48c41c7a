#include "camera_rays.h"

#include <cmath>

CameraRays::CameraRays(const Camera& camera, int width, int height)
    : eye_(camera.position), width_(width), height_(height) {
  forward_ = Normalize(camera.target - camera.position);
  right_ = Normalize(CrossProd(forward_, camera.up));
  up_ = CrossProd(right_, forward_);
  // fov is the full vertical angle in degrees: 90 gives tan 45°, so 1.
  halfHeight_ = std::tan(camera.fov * 3.14159265f / 360.0f);
  halfWidth_ = halfHeight_ * width / height;
}

Ray CameraRays::Through(float x, float y) const {
  float sx = (2.0f * x / width_ - 1.0f) * halfWidth_;
  float sy = (1.0f - 2.0f * y / height_) * halfHeight_;
  return Ray{eye_, Normalize(forward_ + right_ * sx + up_ * sy)};
}

// The ray's direction before it is made unit, d(x, y), meets the plane at eye + s d with
// s = (p - eye).n / d.n; its change along x is s (d' - d (d'.n / d.n)), d' = dd/dx.
void CameraRays::SurfaceSteps(float x, float y, const Point3& point, const Point3& normal,
                              Point3* dx, Point3* dy) const {
  float sx = (2.0f * x / width_ - 1.0f) * halfWidth_;
  float sy = (1.0f - 2.0f * y / height_) * halfHeight_;
  Point3 d = forward_ + right_ * sx + up_ * sy;
  Point3 ddx = right_ * (2.0f * halfWidth_ / width_);
  Point3 ddy = up_ * (-2.0f * halfHeight_ / height_);
  float facing = DotProd(d, normal);
  if (facing == 0.0f) {
    *dx = *dy = Point3();
    return;
  }
  float s = DotProd(point - eye_, normal) / facing;
  *dx = (ddx - d * (DotProd(ddx, normal) / facing)) * s;
  *dy = (ddy - d * (DotProd(ddy, normal) / facing)) * s;
}
