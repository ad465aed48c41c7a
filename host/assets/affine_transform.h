// An affine transform of points and directions: a 3x3 linear part and a translation.
#pragma once

#include "color.h"

struct AffineTransform {
  // Row-major: m[r][0..2] the linear part's row r, m[r][3] the translation's component r.
  float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

  Point3 Point(const Point3& p) const {
    return Point3(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                  m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                  m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
  }
  Point3 Direction(const Point3& d) const {
    return Point3(m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z,
                  m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
                  m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z);
  }
};

// a applied after b.
inline AffineTransform operator*(const AffineTransform& a, const AffineTransform& b) {
  AffineTransform r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      float v = j == 3 ? a.m[i][3] : 0.0f;
      for (int k = 0; k < 3; ++k) v += a.m[i][k] * b.m[k][j];
      r.m[i][j] = v;
    }
  }
  return r;
}
