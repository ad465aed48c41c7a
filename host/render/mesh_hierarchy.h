// A bounding volume hierarchy over one mesh's triangles, in the mesh's own coordinates, built once
// with the surface area heuristic and shared by every instance of the mesh: an instance turns the
// ray into the mesh's space rather than the mesh into the world's.
//
// Compact, since a 32-bit render holds millions of triangles: 32-byte nodes, leaves of at least
// three triangles (of fewer only in a mesh that has fewer), and a triangle order of 4 bytes a
// triangle; the mesh's own arrays are read where they are, never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ray.h"
#include "triangle_mesh.h"

struct MeshHit {
  float t;
  int triangle;  // index in the mesh's triangles
  float b1, b2;  // the weights of its second and third vertices
};

class MeshHierarchy {
 public:
  // Keeps a pointer to `mesh`, which must outlive it and not change.
  explicit MeshHierarchy(const TriangleMesh& mesh);

  const TriangleMesh& Mesh() const { return *mesh_; }
  // The bounds of every triangle.
  Point3 Lo() const;
  Point3 Hi() const;

  // The nearest triangle that `ray` (in the mesh's space, its direction of any length) meets at
  // a distance in (tMin, tMax); of triangles met at one distance, the first in the hierarchy's
  // order.
  bool Nearest(const Ray& ray, float tMin, float tMax, MeshHit* hit) const;
  // Whether any triangle lies at a distance in (tMin, tMax).
  bool Occluded(const Ray& ray, float tMin, float tMax) const;

  // The bytes the hierarchy holds, and the most that one over `triangles` triangles can.
  size_t Bytes() const;
  static size_t MostBytes(size_t triangles);
  size_t NodeCount() const { return pairs_.empty() ? 0 : 2 * pairs_.size() - 1; }

 private:
  // A leaf holds the triangles order_[first, first + count); an inner node has count 0 and its
  // children at `first` and `first + 1`, which share a cache line, so that the test of both
  // waits for one line. Node i is pairs_[i / 2].node[i % 2]; the root is node 0, beside no other.
  struct Node {
    float lo[3], hi[3];
    uint32_t first, count;
  };
  struct alignas(64) NodePair {
    Node node[2];
  };
  struct Build;

  const Node& At(uint32_t i) const { return pairs_[i >> 1].node[i & 1]; }

  template <typename Visit>
  void Traverse(const Ray& ray, float tMin, const float* tMax, const Visit& visit) const;

  const TriangleMesh* mesh_;
  std::vector<NodePair> pairs_;
  std::vector<uint32_t> order_;
};

// The bytes of a mesh's arrays: positions, normals, UVs and indices.
size_t MeshArrayBytes(const TriangleMesh& mesh);
// The bytes a mesh holds resident for a render: its arrays and the most its hierarchy can take.
size_t MeshBytes(const TriangleMesh& mesh);
