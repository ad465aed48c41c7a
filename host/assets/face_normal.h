// The normal of a triangle from its corners, for meshes whose file gives none.
#pragma once

#include "color.h"

// Unit, on the side from which a, b, c run counter-clockwise; +y for a triangle of no area,
// which no ray sees edge-on anyway.
inline Point3 FaceNormal(const Point3& a, const Point3& b, const Point3& c) {
  Point3 n = CrossProd(b - a, c - a);
  float length = n.Length();
  return length > 0 && length < 3.4e38f ? n / length : Point3(0, 1, 0);
}
