#include "shapes.h"

#include <algorithm>
#include <cmath>

#include "fast_atan2.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The rectangle's own axes: u and v span it, the normal faces out. A horizontal plane gets u
// along +x and v along -z, a wall facing +z gets u along +x and v along +y.
void PlaneAxes(const Point3& n, Point3* u, Point3* v) {
  Point3 ref = std::fabs(n.z) > 0.9f ? Point3(0, -1, 0) : Point3(0, 0, 1);
  *u = Normalize(CrossProd(n, ref));
  *v = CrossProd(n, *u);
}

Point3 Abs(const Point3& p) { return Point3(std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)); }

bool IntersectPlane(const Shape& o, const Ray& ray, float tMin, float tMax, Hit* hit) {
  float facing = DotProd(ray.dir, o.normal);
  if (facing == 0.0f) return false;
  float t = DotProd(o.center - ray.origin, o.normal) / facing;
  if (!(t > tMin && t < tMax)) return false;
  Point3 p = ray.origin + ray.dir * t;
  Point3 local = p - o.center;
  float s = DotProd(local, o.uPerSize) + 0.5f;
  float r = DotProd(local, o.vPerSize) + 0.5f;
  if (s < 0.0f || s > 1.0f || r < 0.0f || r > 1.0f) return false;
  hit->t = t;
  hit->point = p;
  hit->normal = facing < 0.0f ? o.normal : -o.normal;
  hit->surface = hit->normal;
  hit->uvw = Point3(s, r, 0);
  return true;
}

bool IntersectSphere(const Shape& o, const Ray& ray, float tMin, float tMax, Hit* hit) {
  Point3 oc = ray.origin - o.center;
  float b = DotProd(oc, ray.dir);
  float c = DotProd(oc, oc) - o.radiusSquared;
  float disc = b * b - c;
  if (disc < 0.0f) return false;
  float root = std::sqrt(disc);
  float t = -b - root;
  if (!(t > tMin && t < tMax)) {
    t = -b + root;
    if (!(t > tMin && t < tMax)) return false;
  }
  Point3 p = ray.origin + ray.dir * t;
  Point3 n = (p - o.center) * o.inverseRadius;
  hit->t = t;
  hit->point = p;
  hit->normal = DotProd(n, ray.dir) < 0.0f ? n : -n;
  hit->surface = hit->normal;
  // v is asin(n.y) / pi, written as an angle from the equator, which stays exact at the poles.
  float u = 0.5f + FastAtan2(n.x, n.z) / (2.0f * kPi);
  float v = 0.5f + FastAtan2(n.y, std::sqrt(n.x * n.x + n.z * n.z)) / kPi;
  hit->uvw = Point3(u, v, 0);
  return true;
}

bool IntersectBox(const Shape& o, const Ray& ray, float tMin, float tMax, Hit* hit) {
  const Point3& lo = o.lo;
  const Point3& hi = o.hi;
  float tNear = tMin, tFar = tMax;
  int nearAxis = -1, farAxis = -1;
  for (int a = 0; a < 3; ++a) {
    if (ray.dir[a] == 0.0f) {
      if (ray.origin[a] < lo[a] || ray.origin[a] > hi[a]) return false;
      continue;
    }
    float t0 = (lo[a] - ray.origin[a]) / ray.dir[a];
    float t1 = (hi[a] - ray.origin[a]) / ray.dir[a];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > tNear) tNear = t0, nearAxis = a;
    if (t1 < tFar) tFar = t1, farAxis = a;
    if (tNear > tFar) return false;
  }
  float t = tNear;
  int axis = nearAxis;
  if (axis < 0) {  // the origin is inside: the exit face
    t = tFar;
    axis = farAxis;
  }
  if (axis < 0 || !(t > tMin && t < tMax)) return false;
  Point3 p = ray.origin + ray.dir * t;
  Point3 n;
  n[axis] = p[axis] > o.center[axis] ? 1.0f : -1.0f;
  // The face's UV: its two other axes, each 0..1 across the face.
  int a1 = axis == 0 ? 2 : 0, a2 = axis == 1 ? 2 : 1;
  float s = (p[a1] - lo[a1]) / o.size[a1];
  float r = (p[a2] - lo[a2]) / o.size[a2];
  hit->t = t;
  hit->point = p;
  hit->normal = DotProd(n, ray.dir) < 0.0f ? n : -n;
  hit->surface = hit->normal;
  hit->uvw = Point3(s, r, 0);
  return true;
}

}  // namespace

Shape PrepareShape(const SceneShape& shape) {
  Shape s;
  s.kind = shape.shape;
  s.center = shape.center;
  s.normal = shape.normal;
  s.size = shape.size;
  s.radius = shape.radius;
  s.radiusSquared = shape.radius * shape.radius;
  s.inverseRadius = 1.0f / shape.radius;
  Point3 reach;  // from the centre to the bounds
  switch (shape.shape) {
    case ShapeKind::Plane: {
      Point3 u, v;
      PlaneAxes(shape.normal, &u, &v);
      s.uPerSize = u / shape.size.x;
      s.vPerSize = v / shape.size.y;
      reach = Abs(u) * (0.5f * shape.size.x) + Abs(v) * (0.5f * shape.size.y);
      break;
    }
    case ShapeKind::Sphere:
      reach = Point3(shape.radius, shape.radius, shape.radius);
      break;
    case ShapeKind::Box:
      reach = shape.size * 0.5f;
      break;
  }
  s.lo = shape.center - reach;
  s.hi = shape.center + reach;
  // A flat rectangle gets some depth too, so that a ray along it still enters its bounds.
  float margin = 1e-4f * (1.0f + std::max({reach.x, reach.y, reach.z}));
  Point3 padded = reach * 1.0001f + Point3(margin, margin, margin);
  s.bounds = Bounds{shape.center - padded, shape.center + padded};
  return s;
}

bool Intersect(const Shape& shape, const Ray& ray, float tMin, float tMax, Hit* hit) {
  switch (shape.kind) {
    case ShapeKind::Plane:
      return IntersectPlane(shape, ray, tMin, tMax, hit);
    case ShapeKind::Sphere:
      return IntersectSphere(shape, ray, tMin, tMax, hit);
    case ShapeKind::Box:
      return IntersectBox(shape, ray, tMin, tMax, hit);
  }
  return false;
}

void UvGradients(const Shape& shape, const Point3& point, const Point3& normal, Point3* gradU,
                 Point3* gradV) {
  switch (shape.kind) {
    case ShapeKind::Plane:
      *gradU = shape.uPerSize;
      *gradV = shape.vPerSize;
      return;
    case ShapeKind::Sphere: {
      // u = 1/2 + atan2(n.x, n.z) / 2 pi and v = 1/2 + atan2(n.y, rho) / pi, rho the distance
      // from the axis, for n = (p - centre) / radius. The poles have no direction of u.
      Point3 n = (point - shape.center) * shape.inverseRadius;
      float rhoSquared = n.x * n.x + n.z * n.z;
      if (rhoSquared < 1e-12f) {
        *gradU = *gradV = Point3();
        return;
      }
      float rho = std::sqrt(rhoSquared);
      *gradU = Point3(n.z, 0, -n.x) * (shape.inverseRadius / (2.0f * kPi * rhoSquared));
      *gradV = Point3(-n.y * n.x / rho, rho, -n.y * n.z / rho) * (shape.inverseRadius / kPi);
      return;
    }
    case ShapeKind::Box: {
      Point3 a = Abs(normal);
      int axis = a.x >= a.y && a.x >= a.z ? 0 : a.y >= a.z ? 1 : 2;
      int a1 = axis == 0 ? 2 : 0, a2 = axis == 1 ? 2 : 1;
      *gradU = *gradV = Point3();
      (*gradU)[a1] = 1.0f / shape.size[a1];
      (*gradV)[a2] = 1.0f / shape.size[a2];
      return;
    }
  }
}
