#include "mesh_hierarchy.h"

#include <algorithm>
#include <cmath>

#include "triangle_intersection.h"

namespace {

constexpr int kBins = 16;
constexpr uint32_t kMinLeaf = 3, kMaxLeaf = 8;
// A node's box test against one triangle's test. With leaves of at least kMinLeaf triangles
// (which bound the hierarchy's bytes) a closed mesh's leaves hold about six on average.
constexpr float kNodeCost = 2.0f;
// Below this depth every split halves the triangles, so that no chain of lopsided splits makes
// the hierarchy deeper than a traversal's stack.
constexpr int kMaxHeuristicDepth = 48;
constexpr int kStackDepth = 96;

struct Box {
  Point3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};

  void Grow(const Point3& p) {
    lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  void Grow(const Box& b) {
    Grow(b.lo);
    Grow(b.hi);
  }
  float HalfArea() const {
    Point3 d = hi - lo;
    return d.x < 0 ? 0.0f : d.x * d.y + d.y * d.z + d.z * d.x;
  }
};

// The slab test, made conservative: the far distance is widened by the largest rounding error
// of its computation, so that a ray through a triangle's edge never misses the box around it.
struct SlabRay {
  explicit SlabRay(const Ray& ray) {
    for (int a = 0; a < 3; ++a) {
      origin[a] = ray.origin[a];
      float d = ray.dir[a];
      if (std::fabs(d) < 1e-30f) d = std::signbit(d) ? -1e-30f : 1e-30f;
      inverse[a] = 1.0f / d;
    }
  }
  // The distance at which the ray enters [lo, hi], or a negative value when it misses it within
  // (tMin, tMax).
  float Enters(const float* lo, const float* hi, float tMin, float tMax) const {
    float tNear = tMin, tFar = tMax;
    for (int a = 0; a < 3; ++a) {
      float t0 = (lo[a] - origin[a]) * inverse[a];
      float t1 = (hi[a] - origin[a]) * inverse[a];
      if (t0 > t1) std::swap(t0, t1);
      tNear = std::max(tNear, t0);
      tFar = std::min(tFar, t1 * 1.0000004f);
    }
    return tNear <= tFar ? tNear : -1.0f;
  }
  float origin[3], inverse[3];
};

}  // namespace

struct MeshHierarchy::Build {
  const TriangleMesh& mesh;
  std::vector<NodePair>& pairs;
  std::vector<uint32_t>& order;
  std::vector<Box> boxes;  // each triangle's

  Node& At(uint32_t i) { return pairs[i >> 1].node[i & 1]; }
  static Point3 Centre(const Box& b) { return (b.lo + b.hi) * 0.5f; }

  // Fills node `index` over the triangles order[begin, end), and the nodes below it.
  void Make(uint32_t index, uint32_t begin, uint32_t end, int depth) {
    Box bounds, centreBounds;
    for (uint32_t i = begin; i < end; ++i) {
      bounds.Grow(boxes[order[i]]);
      centreBounds.Grow(Centre(boxes[order[i]]));
    }
    for (int a = 0; a < 3; ++a) {
      At(index).lo[a] = bounds.lo[a];
      At(index).hi[a] = bounds.hi[a];
    }
    uint32_t count = end - begin;
    uint32_t middle = count < 2 * kMinLeaf ? begin : Split(begin, end, depth, bounds, centreBounds);
    if (middle == begin) {
      At(index).first = begin;
      At(index).count = count;
      return;
    }
    uint32_t children = static_cast<uint32_t>(2 * pairs.size());
    pairs.emplace_back();
    At(index).first = children;
    At(index).count = 0;
    Make(children, begin, middle, depth + 1);
    Make(children + 1, middle, end, depth + 1);
  }

  // Where [begin, end) splits, its triangles partitioned there; begin when it is better a leaf.
  uint32_t Split(uint32_t begin, uint32_t end, int depth, const Box& bounds,
                 const Box& centreBounds) {
    uint32_t count = end - begin;
    Point3 extent = centreBounds.hi - centreBounds.lo;
    int bestAxis = -1, bestBin = 0;
    float bestCost = 1e30f;
    if (depth < kMaxHeuristicDepth) {
      for (int axis = 0; axis < 3; ++axis) {
        if (!(extent[axis] > 0.0f)) continue;
        float scale = kBins * 0.99999f / extent[axis];
        Box binBox[kBins];
        uint32_t binCount[kBins] = {};
        for (uint32_t i = begin; i < end; ++i) {
          uint32_t t = order[i];
          int b = static_cast<int>((Centre(boxes[t])[axis] - centreBounds.lo[axis]) * scale);
          b = std::min(std::max(b, 0), kBins - 1);
          binBox[b].Grow(boxes[t]);
          ++binCount[b];
        }
        // Sweeps from the right, then from the left, costing each plane between bins.
        float rightArea[kBins];
        uint32_t rightCount[kBins];
        Box right;
        uint32_t n = 0;
        for (int b = kBins - 1; b > 0; --b) {
          right.Grow(binBox[b]);
          n += binCount[b];
          rightArea[b] = right.HalfArea();
          rightCount[b] = n;
        }
        Box left;
        n = 0;
        for (int b = 0; b < kBins - 1; ++b) {
          left.Grow(binBox[b]);
          n += binCount[b];
          uint32_t nRight = rightCount[b + 1];
          if (n < kMinLeaf || nRight < kMinLeaf) continue;
          float cost = left.HalfArea() * n + rightArea[b + 1] * nRight;
          if (cost < bestCost) bestCost = cost, bestAxis = axis, bestBin = b;
        }
      }
    }
    float parentArea = bounds.HalfArea();
    float splitCost = parentArea > 0.0f ? kNodeCost + bestCost / parentArea : 1e30f;
    if (bestAxis >= 0 && count <= kMaxLeaf && splitCost >= float(count)) return begin;
    if (bestAxis >= 0) {
      float scale = kBins * 0.99999f / extent[bestAxis];
      float lo = centreBounds.lo[bestAxis];
      uint32_t* middle = std::partition(order.data() + begin, order.data() + end, [&](uint32_t t) {
        int b = static_cast<int>((Centre(boxes[t])[bestAxis] - lo) * scale);
        return std::min(std::max(b, 0), kBins - 1) <= bestBin;
      });
      return static_cast<uint32_t>(middle - order.data());
    }
    if (count <= kMaxLeaf) return begin;
    // Centres that share one place, or a deep chain: halves along the widest axis.
    int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
    uint32_t middle = begin + count / 2;
    std::nth_element(
        order.begin() + begin, order.begin() + middle, order.begin() + end,
        [&](uint32_t a, uint32_t b) { return Centre(boxes[a])[axis] < Centre(boxes[b])[axis]; });
    return middle;
  }
};

MeshHierarchy::MeshHierarchy(const TriangleMesh& mesh) : mesh_(&mesh) {
  size_t triangles = mesh.TriangleCount();
  if (triangles == 0) return;
  Build build{mesh, pairs_, order_, {}};
  build.boxes.resize(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    Box box;
    for (int k = 0; k < 3; ++k) box.Grow(mesh.positions[mesh.indices[3 * t + k]]);
    build.boxes[t] = box;
  }
  order_.resize(triangles);
  for (size_t t = 0; t < triangles; ++t) order_[t] = static_cast<uint32_t>(t);
  pairs_.reserve(std::max<size_t>(1, triangles / kMinLeaf));
  pairs_.emplace_back();  // the root, and a node unused
  build.Make(0, 0, static_cast<uint32_t>(triangles), 0);
  pairs_.shrink_to_fit();
}

Point3 MeshHierarchy::Lo() const {
  return pairs_.empty() ? Point3() : Point3(At(0).lo[0], At(0).lo[1], At(0).lo[2]);
}

Point3 MeshHierarchy::Hi() const {
  return pairs_.empty() ? Point3() : Point3(At(0).hi[0], At(0).hi[1], At(0).hi[2]);
}

// Calls visit(first, count) for every leaf whose bounds the ray enters within (tMin, *tMax),
// nearer child first; *tMax may shrink as visit finds hits, and visit returns false to stop.
template <typename Visit>
void MeshHierarchy::Traverse(const Ray& ray, float tMin, const float* tMax,
                             const Visit& visit) const {
  if (pairs_.empty()) return;
  SlabRay slab(ray);
  struct Pending {
    uint32_t node;
    float enters;
  } stack[kStackDepth];
  int depth = 0;
  uint32_t node = 0;
  if (slab.Enters(At(0).lo, At(0).hi, tMin, *tMax) < 0) return;
  for (;;) {
    const Node& n = At(node);
    if (n.count > 0) {
      if (!visit(n.first, n.count)) return;
    } else {
      uint32_t a = n.first, b = n.first + 1;
      float ta = slab.Enters(At(a).lo, At(a).hi, tMin, *tMax);
      float tb = slab.Enters(At(b).lo, At(b).hi, tMin, *tMax);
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
    do {
      if (depth == 0) return;
      --depth;
    } while (stack[depth].enters > *tMax);
    node = stack[depth].node;
  }
}

bool MeshHierarchy::Nearest(const Ray& ray, float tMin, float tMax, MeshHit* hit) const {
  TriangleRay r(ray);
  const Point3* positions = mesh_->positions.data();
  const uint32_t* indices = mesh_->indices.data();
  bool found = false;
  Traverse(ray, tMin, &tMax, [&](uint32_t first, uint32_t count) {
    for (uint32_t i = first; i < first + count; ++i) {
      uint32_t t = order_[i];
      const uint32_t* v = indices + 3 * t;
      TriangleHit h;
      if (IntersectTriangle(r, positions[v[0]], positions[v[1]], positions[v[2]], tMin, tMax, &h)) {
        tMax = h.t;
        *hit = MeshHit{h.t, static_cast<int>(t), h.b1, h.b2};
        found = true;
      }
    }
    return true;
  });
  return found;
}

bool MeshHierarchy::Occluded(const Ray& ray, float tMin, float tMax) const {
  TriangleRay r(ray);
  const Point3* positions = mesh_->positions.data();
  const uint32_t* indices = mesh_->indices.data();
  bool blocked = false;
  Traverse(ray, tMin, &tMax, [&](uint32_t first, uint32_t count) {
    for (uint32_t i = first; i < first + count; ++i) {
      const uint32_t* v = indices + 3 * order_[i];
      TriangleHit h;
      if (IntersectTriangle(r, positions[v[0]], positions[v[1]], positions[v[2]], tMin, tMax, &h))
        return !(blocked = true);
    }
    return true;
  });
  return blocked;
}

size_t MeshHierarchy::Bytes() const {
  return pairs_.capacity() * sizeof(NodePair) + order_.capacity() * sizeof(uint32_t);
}

// Leaves of at least kMinLeaf triangles: at most triangles / kMinLeaf of them, under one fewer
// inner nodes, each with a pair of children, and the root's pair.
size_t MeshHierarchy::MostBytes(size_t triangles) {
  size_t leaves = std::max<size_t>(1, triangles / kMinLeaf);
  return leaves * sizeof(NodePair) + triangles * sizeof(uint32_t);
}

size_t MeshArrayBytes(const TriangleMesh& mesh) {
  return mesh.positions.capacity() * sizeof(Point3) + mesh.normals.capacity() * sizeof(Point3) +
         mesh.uvs.capacity() * sizeof(float) + mesh.indices.capacity() * sizeof(uint32_t);
}

size_t MeshBytes(const TriangleMesh& mesh) {
  return MeshArrayBytes(mesh) + MeshHierarchy::MostBytes(mesh.TriangleCount());
}
