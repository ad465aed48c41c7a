#include "shapes.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// The rectangle's own axes: u and v span it, the normal faces out. A horizontal plane gets u
// along +x and v along -z, a wall facing +z gets u along +x and v along +y.
void PlaneAxes(const Point3& n, Point3* u, Point3* v) {
  Point3 ref = std::fabs(n.z) > 0.9f ? Point3(0, -1, 0) : Point3(0, 0, 1);
  *u = Normalize(CrossProd(n, ref));
  *v = CrossProd(n, *u);
}

bool IntersectPlane(const SceneObject& o, const Ray& ray, float tMin, float tMax, Hit* hit) {
  float facing = DotProd(ray.dir, o.normal);
  if (facing == 0.0f) return false;
  float t = DotProd(o.center - ray.origin, o.normal) / facing;
  if (!(t > tMin && t < tMax)) return false;
  Point3 p = ray.origin + ray.dir * t;
  Point3 u, v;
  PlaneAxes(o.normal, &u, &v);
  Point3 local = p - o.center;
  float s = DotProd(local, u) / o.size.x + 0.5f;
  float r = DotProd(local, v) / o.size.y + 0.5f;
  if (s < 0.0f || s > 1.0f || r < 0.0f || r > 1.0f) return false;
  hit->t = t;
  hit->point = p;
  hit->normal = facing < 0.0f ? o.normal : -o.normal;
  hit->uvw = Point3(s, r, 0);
  return true;
}

bool IntersectSphere(const SceneObject& o, const Ray& ray, float tMin, float tMax, Hit* hit) {
  Point3 oc = ray.origin - o.center;
  float b = DotProd(oc, ray.dir);
  float c = DotProd(oc, oc) - o.radius * o.radius;
  float disc = b * b - c;
  if (disc < 0.0f) return false;
  float root = std::sqrt(disc);
  float t = -b - root;
  if (!(t > tMin && t < tMax)) {
    t = -b + root;
    if (!(t > tMin && t < tMax)) return false;
  }
  Point3 p = ray.origin + ray.dir * t;
  Point3 n = (p - o.center) / o.radius;
  hit->t = t;
  hit->point = p;
  hit->normal = DotProd(n, ray.dir) < 0.0f ? n : -n;
  float u = 0.5f + std::atan2(n.x, n.z) / (2.0f * kPi);
  float v = 0.5f + std::asin(std::fmax(-1.0f, std::fmin(1.0f, n.y))) / kPi;
  hit->uvw = Point3(u, v, 0);
  return true;
}

bool IntersectBox(const SceneObject& o, const Ray& ray, float tMin, float tMax, Hit* hit) {
  Point3 lo = o.center - o.size * 0.5f, hi = o.center + o.size * 0.5f;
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
  hit->uvw = Point3(s, r, 0);
  return true;
}

}  // namespace

bool Intersect(const SceneObject& object, const Ray& ray, float tMin, float tMax, Hit* hit) {
  switch (object.shape) {
    case ShapeKind::Plane:
      return IntersectPlane(object, ray, tMin, tMax, hit);
    case ShapeKind::Sphere:
      return IntersectSphere(object, ray, tMin, tMax, hit);
    case ShapeKind::Box:
      return IntersectBox(object, ray, tMin, tMax, hit);
  }
  return false;
}

bool IntersectNearest(const std::vector<SceneObject>& objects, const Ray& ray, float tMax,
                      Hit* hit) {
  bool found = false;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (Intersect(objects[i], ray, 1e-4f, tMax, hit)) {
      tMax = hit->t;
      hit->object = static_cast<int>(i);
      found = true;
    }
  }
  return found;
}

bool Occluded(const std::vector<SceneObject>& objects, const Ray& ray, float tMax) {
  Hit ignored;
  for (const SceneObject& o : objects)
    if (Intersect(o, ray, 1e-4f, tMax, &ignored)) return true;
  return false;
}
