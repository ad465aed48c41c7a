#include "shape_index.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr int kLeafSize = 4;
constexpr float kMinT = 1e-4f;  // hits nearer the origin are the surface the ray leaves

// The next float above x, as std::nextafter(x, 1e38f) gives it for the distances here (below
// 1e38), without the library call.
float NextUp(float x) {
  if (x != x || x >= 1e38f) return std::nextafter(x, 1e38f);
  if (x == 0.0f) return std::numeric_limits<float>::denorm_min();
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits += x > 0.0f ? 1 : -1;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

Bounds Union(const Bounds& a, const Bounds& b) {
  return Bounds{Point3(std::min(a.lo.x, b.lo.x), std::min(a.lo.y, b.lo.y), std::min(a.lo.z, b.lo.z)),
                Point3(std::max(a.hi.x, b.hi.x), std::max(a.hi.y, b.hi.y), std::max(a.hi.z, b.hi.z))};
}

Point3 Centre(const Bounds& b) { return (b.lo + b.hi) * 0.5f; }

AffineTransform Inverse(const AffineTransform& t) {
  const float(*m)[4] = t.m;
  double c00 = double(m[1][1]) * m[2][2] - double(m[1][2]) * m[2][1];
  double c01 = double(m[1][2]) * m[2][0] - double(m[1][0]) * m[2][2];
  double c02 = double(m[1][0]) * m[2][1] - double(m[1][1]) * m[2][0];
  double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  double s = det != 0.0 ? 1.0 / det : 0.0;  // a flat transform leaves its instance unseen
  double inv[3][3] = {
      {c00 * s, (double(m[0][2]) * m[2][1] - double(m[0][1]) * m[2][2]) * s,
       (double(m[0][1]) * m[1][2] - double(m[0][2]) * m[1][1]) * s},
      {c01 * s, (double(m[0][0]) * m[2][2] - double(m[0][2]) * m[2][0]) * s,
       (double(m[0][2]) * m[1][0] - double(m[0][0]) * m[1][2]) * s},
      {c02 * s, (double(m[0][1]) * m[2][0] - double(m[0][0]) * m[2][1]) * s,
       (double(m[0][0]) * m[1][1] - double(m[0][1]) * m[1][0]) * s}};
  AffineTransform r;
  for (int i = 0; i < 3; ++i) {
    double translation = 0;
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = static_cast<float>(inv[i][j]);
      translation -= inv[i][j] * m[j][3];
    }
    r.m[i][3] = static_cast<float>(translation);
  }
  return r;
}

// The world bounds of a mesh's bounds carried by toWorld, a little larger, as PrepareShape
// makes a shape's.
Bounds PlacedBounds(const MeshHierarchy& mesh, const AffineTransform& toWorld) {
  Point3 lo = mesh.Lo(), hi = mesh.Hi();
  Bounds b{toWorld.Point(lo), toWorld.Point(lo)};
  for (int corner = 1; corner < 8; ++corner) {
    Point3 p = toWorld.Point(Point3(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                    corner & 4 ? hi.z : lo.z));
    b = Union(b, Bounds{p, p});
  }
  Point3 reach = (b.hi - b.lo) * 0.5f;
  float margin = 1e-4f * (1.0f + std::max({reach.x, reach.y, reach.z}));
  Point3 padded = reach * 1.0001f + Point3(margin, margin, margin);
  return Bounds{Centre(b) - padded, Centre(b) + padded};
}


// A ray with what the slab test needs at hand. A direction of 0 along an axis becomes a tiny
// one, so that no infinity meets a zero and gives NaN.
struct SlabRay {
  explicit SlabRay(const Ray& ray) : origin(ray.origin) {
    for (int a = 0; a < 3; ++a) {
      float d = ray.dir[a];
      if (std::fabs(d) < 1e-30f) d = std::signbit(d) ? -1e-30f : 1e-30f;
      inverse[a] = 1.0f / d;
    }
  }
  // The distance at which the ray enters b, or a negative value when it misses b before tMax.
  float Enters(const Bounds& b, float tMax) const {
    float tNear = 0, tFar = tMax;
    for (int a = 0; a < 3; ++a) {
      float t0 = (b.lo[a] - origin[a]) * inverse[a];
      float t1 = (b.hi[a] - origin[a]) * inverse[a];
      if (t0 > t1) std::swap(t0, t1);
      tNear = std::max(tNear, t0);
      tFar = std::min(tFar, t1);
    }
    return tNear <= tFar ? tNear : -1.0f;
  }
  Point3 origin, inverse;
};

}  // namespace

ShapeIndex::ShapeIndex(const std::vector<SceneShape>& shapes,
                       const std::vector<MeshInstance>& instances) {
  shapes_.reserve(shapes.size() + instances.size());
  for (const SceneShape& s : shapes) shapes_.push_back(PrepareShape(s));
  instances_.reserve(instances.size());
  for (const MeshInstance& i : instances) {
    if (i.mesh->Mesh().TriangleCount() == 0) continue;
    Shape s;
    s.instance = static_cast<int>(instances_.size());
    s.bounds = PlacedBounds(*i.mesh, i.toWorld);
    shapes_.push_back(s);
    instances_.push_back(PlacedMesh{i.mesh, Inverse(i.toWorld)});
  }
  order_.resize(shapes_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
  nodes_.reserve(2 * shapes_.size() / kLeafSize + 1);
  if (!shapes_.empty()) Build(0, static_cast<int>(shapes_.size()));
}

// Splits at the median of the shapes' centres along the axis where they spread most.
int ShapeIndex::Build(int begin, int end) {
  int index = static_cast<int>(nodes_.size());
  nodes_.emplace_back();
  Bounds bounds = shapes_[order_[begin]].bounds;
  Bounds centres{Centre(bounds), Centre(bounds)};
  for (int i = begin + 1; i < end; ++i) {
    const Bounds& b = shapes_[order_[i]].bounds;
    bounds = Union(bounds, b);
    centres = Union(centres, Bounds{Centre(b), Centre(b)});
  }
  nodes_[index].bounds = bounds;
  if (end - begin <= kLeafSize) {
    nodes_[index].first = begin;
    nodes_[index].count = end - begin;
    return index;
  }
  Point3 spread = centres.hi - centres.lo;
  int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
  int middle = begin + (end - begin) / 2;
  std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                   [&](int a, int b) {
                     return Centre(shapes_[a].bounds)[axis] < Centre(shapes_[b].bounds)[axis];
                   });
  Build(begin, middle);
  int second = Build(middle, end);
  nodes_[index].first = second;
  return index;
}

// Calls visit(shape index) for the shapes of every leaf whose bounds the ray enters before
// *tMax, nearer child first; *tMax may shrink as visit finds hits, and visit returns false to
// stop.
template <typename Visit>
void ShapeIndex::Traverse(const Ray& ray, const float* tMax, const Visit& visit) const {
  if (nodes_.empty()) return;
  if (nodes_[0].count > 0) {  // a few shapes, one leaf: its bounds would save no test
    for (int i = 0; i < nodes_[0].count; ++i)
      if (!visit(order_[i])) return;
    return;
  }
  SlabRay slab(ray);
  struct Pending {
    int node;
    float enters;
  } stack[64];
  int depth = 0;
  int node = 0;
  if (slab.Enters(nodes_[0].bounds, *tMax) < 0) return;
  for (;;) {
    const Node& n = nodes_[node];
    if (n.count > 0) {
      for (int i = n.first; i < n.first + n.count; ++i)
        if (!visit(order_[i])) return;
    } else {
      int a = node + 1, b = n.first;
      float ta = slab.Enters(nodes_[a].bounds, *tMax);
      float tb = slab.Enters(nodes_[b].bounds, *tMax);
      if (ta >= 0 && tb >= 0) {
        if (tb < ta) std::swap(a, b), std::swap(ta, tb);
        stack[depth++] = Pending{b, tb};
        node = a;
        continue;
      }
      if (ta >= 0) {
        node = a;
        continue;
      }
      if (tb >= 0) {
        node = b;
        continue;
      }
    }
    // A node put aside may lie beyond a hit found since.
    do {
      if (depth == 0) return;
      --depth;
    } while (stack[depth].enters > *tMax);
    node = stack[depth].node;
  }
}

bool ShapeIndex::Nearest(const Ray& ray, float tMax, Hit* hit) const {
  bool found = false;
  float limit = tMax;
  // The nearest hit so far and the one being tried take turns in two places, *hit one of them,
  // so that a hit is copied at most once a ray: copied as it is found, its fields just stored
  // one by one, each copy waited for those stores, and the wait grew with the threads at work.
  Hit other;
  Hit* nearest = &other;
  Hit* candidate = hit;
  Traverse(ray, &limit, [&](int i) {
    // A hit at the nearest distance so far counts too, for the rule on ties.
    float reach = found ? NextUp(limit) : limit;
    if (IntersectShape(i, ray, reach, candidate) &&
        (!found || candidate->t < limit || i < nearest->shape)) {
      candidate->shape = i;
      limit = candidate->t;
      found = true;
      std::swap(nearest, candidate);
    }
    return true;
  });
  if (found && nearest != hit) *hit = *nearest;
  return found;
}

bool ShapeIndex::Occluded(const Ray& ray, float tMax) const {
  bool blocked = false;
  Traverse(ray, &tMax, [&](int i) {
    const Shape& s = shapes_[i];
    if (s.instance < 0) {
      Hit ignored;
      blocked = Intersect(s, ray, kMinT, tMax, &ignored);
    } else {
      const PlacedMesh& placed = instances_[s.instance];
      Ray local{placed.toObject.Point(ray.origin), placed.toObject.Direction(ray.dir)};
      blocked = placed.mesh->Occluded(local, kMinT, tMax);
    }
    return !blocked;
  });
  return blocked;
}

// Normals go by the inverse transpose of the instance's linear part: toObject's, transposed.
Point3 ShapeIndex::PlacedMesh::NormalToWorld(const Point3& n) const {
  const float(*m)[4] = toObject.m;
  return Point3(m[0][0] * n.x + m[1][0] * n.y + m[2][0] * n.z,
                m[0][1] * n.x + m[1][1] * n.y + m[2][1] * n.z,
                m[0][2] * n.x + m[1][2] * n.y + m[2][2] * n.z);
}

bool ShapeIndex::IntersectShape(int i, const Ray& ray, float tMax, Hit* hit) const {
  const Shape& s = shapes_[i];
  if (s.instance < 0) return Intersect(s, ray, kMinT, tMax, hit);
  return IntersectMesh(instances_[s.instance], ray, tMax, hit);
}

bool ShapeIndex::IntersectMesh(const PlacedMesh& placed, const Ray& ray, float tMax,
                               Hit* hit) const {
  // The direction keeps the length the transform gives it, so that distances stay the world's.
  Ray local{placed.toObject.Point(ray.origin), placed.toObject.Direction(ray.dir)};
  MeshHit h;
  if (!placed.mesh->Nearest(local, kMinT, tMax, &h)) return false;
  const TriangleMesh& mesh = placed.mesh->Mesh();
  const uint32_t* v = &mesh.indices[3 * size_t(h.triangle)];
  float b0 = 1.0f - h.b1 - h.b2;
  const Point3& p0 = mesh.positions[v[0]];
  Point3 face = Normalize(
      placed.NormalToWorld(CrossProd(mesh.positions[v[1]] - p0, mesh.positions[v[2]] - p0)));
  if (DotProd(face, ray.dir) > 0.0f) face = -face;
  Point3 normal = face;
  if (!mesh.normals.empty()) {
    Point3 n = mesh.normals[v[0]] * b0 + mesh.normals[v[1]] * h.b1 + mesh.normals[v[2]] * h.b2;
    n = placed.NormalToWorld(n);
    float length = n.Length();
    if (length > 0.0f) normal = DotProd(n, face) < 0.0f ? n / -length : n / length;
  }
  Point3 uvw;
  if (!mesh.uvs.empty()) {
    const float* uv = mesh.uvs.data();
    uvw = Point3(uv[2 * v[0]] * b0 + uv[2 * v[1]] * h.b1 + uv[2 * v[2]] * h.b2,
                 uv[2 * v[0] + 1] * b0 + uv[2 * v[1] + 1] * h.b1 + uv[2 * v[2] + 1] * h.b2, 0);
  }
  hit->t = h.t;
  hit->point = ray.origin + ray.dir * h.t;
  hit->normal = normal;
  hit->surface = face;
  hit->uvw = uvw;
  hit->triangle = h.triangle;
  return true;
}

void ShapeIndex::UvGradients(const Hit& hit, Point3* gradU, Point3* gradV) const {
  const Shape& s = shapes_[hit.shape];
  if (s.instance < 0) return ::UvGradients(s, hit.point, hit.normal, gradU, gradV);
  *gradU = *gradV = Point3();
  const PlacedMesh& placed = instances_[s.instance];
  const TriangleMesh& mesh = placed.mesh->Mesh();
  if (mesh.uvs.empty() || hit.triangle < 0) return;
  // The barycentric weights' gradients within the triangle's plane, in the mesh's space; the
  // UVs' are theirs weighted by the UV differences, carried to the world as normals are.
  const uint32_t* v = &mesh.indices[3 * size_t(hit.triangle)];
  Point3 e1 = mesh.positions[v[1]] - mesh.positions[v[0]];
  Point3 e2 = mesh.positions[v[2]] - mesh.positions[v[0]];
  Point3 n = CrossProd(e1, e2);
  float area = DotProd(n, n);
  if (!(area > 0.0f)) return;
  Point3 grad1 = CrossProd(e2, n) / area, grad2 = CrossProd(n, e1) / area;
  const float* uv = mesh.uvs.data();
  float du1 = uv[2 * v[1]] - uv[2 * v[0]], du2 = uv[2 * v[2]] - uv[2 * v[0]];
  float dv1 = uv[2 * v[1] + 1] - uv[2 * v[0] + 1], dv2 = uv[2 * v[2] + 1] - uv[2 * v[0] + 1];
  *gradU = placed.NormalToWorld(grad1 * du1 + grad2 * du2);
  *gradV = placed.NormalToWorld(grad1 * dv1 + grad2 * dv2);
}
