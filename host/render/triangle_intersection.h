// The watertight ray-triangle test: the ray is made the +z axis by a permutation and a shear,
// and each edge's side is the sign of a 2D cross product of the sheared vertices. Two triangles
// that share an edge compute that edge's value from the same two vertices in the same order,
// with opposite signs, so a ray through the edge meets one of them or both, never neither; a
// value of exactly 0 is worked out again in doubles, as floats may round it away.
#pragma once

#include <cmath>
#include <utility>

#include "ray.h"

// A ray as the test sees it; its direction need not be of unit length (a ray in a mesh's own
// space), and the distances found are along that direction. The permutation and shear are kept
// as three rows of a matrix: each row's zeros and its one give exactly the values that picking
// the coordinates would, without indexing by a variable.
struct TriangleRay {
  explicit TriangleRay(const Ray& ray) : origin(ray.origin) {
    Point3 a(std::fabs(ray.dir.x), std::fabs(ray.dir.y), std::fabs(ray.dir.z));
    int kz = a.x > a.y ? (a.x > a.z ? 0 : 2) : (a.y > a.z ? 1 : 2);
    int kx = kz == 2 ? 0 : kz + 1;
    int ky = kx == 2 ? 0 : kx + 1;
    if (ray.dir[kz] < 0.0f) std::swap(kx, ky);  // keeps the triangles' winding
    rowX[kx] = 1.0f;
    rowX[kz] = -ray.dir[kx] / ray.dir[kz];
    rowY[ky] = 1.0f;
    rowY[kz] = -ray.dir[ky] / ray.dir[kz];
    rowZ[kz] = 1.0f / ray.dir[kz];
  }
  Point3 origin;
  Point3 rowX, rowY, rowZ;
};

struct TriangleHit {
  float t;
  float b1, b2;  // the weights of the second and third vertices; the first has 1 - b1 - b2
};

// True when the ray meets triangle (p0, p1, p2), from either side, at a distance in (tMin, tMax).
inline bool IntersectTriangle(const TriangleRay& r, const Point3& p0, const Point3& p1,
                              const Point3& p2, float tMin, float tMax, TriangleHit* hit) {
  Point3 a = p0 - r.origin, b = p1 - r.origin, c = p2 - r.origin;
  float ax = DotProd(a, r.rowX), ay = DotProd(a, r.rowY);
  float bx = DotProd(b, r.rowX), by = DotProd(b, r.rowY);
  float cx = DotProd(c, r.rowX), cy = DotProd(c, r.rowY);
  float u = cx * by - cy * bx;
  float v = ax * cy - ay * cx;
  float w = bx * ay - by * ax;
  if (u == 0.0f || v == 0.0f || w == 0.0f) {
    u = static_cast<float>(double(cx) * by - double(cy) * bx);
    v = static_cast<float>(double(ax) * cy - double(ay) * cx);
    w = static_cast<float>(double(bx) * ay - double(by) * ax);
  }
  if ((u < 0.0f || v < 0.0f || w < 0.0f) && (u > 0.0f || v > 0.0f || w > 0.0f)) return false;
  float det = u + v + w;
  if (det == 0.0f) return false;
  float t = (u * DotProd(a, r.rowZ) + v * DotProd(b, r.rowZ) + w * DotProd(c, r.rowZ)) / det;
  if (!(t > tMin && t < tMax)) return false;
  float inverse = 1.0f / det;
  hit->t = t;
  hit->b1 = v * inverse;
  hit->b2 = w * inverse;
  return true;
}
