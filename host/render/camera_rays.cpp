/*
 * Builds an orthonormal basis from the camera once, then combines it into a normalized ray for
 * each image position.
 */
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
