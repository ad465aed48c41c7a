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

ShapeIndex::ShapeIndex(const std::vector<SceneShape>& shapes) {
  shapes_.reserve(shapes.size());
  for (const SceneShape& s : shapes) shapes_.push_back(PrepareShape(s));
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
    if (Intersect(shapes_[i], ray, kMinT, reach, candidate) &&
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
    Hit ignored;
    blocked = Intersect(shapes_[i], ray, kMinT, tMax, &ignored);
    return !blocked;
  });
  return blocked;
}
