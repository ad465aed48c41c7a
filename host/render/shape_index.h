// The scene's shapes and mesh instances, prepared for rays, under a bounding volume hierarchy,
// so that the cost of a ray grows with the logarithm of the number of shapes rather than with
// the number. This is the hierarchy's upper level: each mesh has a hierarchy of its own, shared
// by its instances, into which an instance turns the ray. Built from the scene's shapes when
// they change (the renderer keeps it from frame to frame); read by every render thread.
#pragma once

#include <vector>

#include "affine_transform.h"
#include "mesh_hierarchy.h"
#include "shapes.h"

// A mesh placed in the world: its hierarchy, shared with its other instances, and its transform.
struct MeshInstance {
  const MeshHierarchy* mesh;
  AffineTransform toWorld;
};

class ShapeIndex {
 public:
  // The instances come after the shapes: instance i is shape shapes.size() + i. Each mesh must
  // outlive the index.
  explicit ShapeIndex(const std::vector<SceneShape>& shapes,
                      const std::vector<MeshInstance>& instances = {});

  // The nearest hit closer than tMax, with its shape's index; of hits at the same distance, the
  // shape that comes first. False when there is none, *hit then holding nothing.
  bool Nearest(const Ray& ray, float tMax, Hit* hit) const;
  // True when anything lies between the ray's origin and tMax (a shadow ray).
  bool Occluded(const Ray& ray, float tMax) const;

  const Shape& ShapeOf(int shape) const { return shapes_[shape]; }
  int ShapeCount() const { return static_cast<int>(shapes_.size()); }

  // The world-space gradients of u and v at the hit, along its surface: a step dp there changes
  // u by DotProd(*gradU, dp). A mesh without UVs has none.
  void UvGradients(const Hit& hit, Point3* gradU, Point3* gradV) const;

 private:
  // A leaf holds the shapes order_[first, first + count); an inner node has count 0, its first
  // child right after it and its second at `first`.
  struct Node {
    Bounds bounds;
    int first = 0, count = 0;
  };

  struct PlacedMesh {
    const MeshHierarchy* mesh;
    AffineTransform toObject;  // from the world to the mesh's space
    Point3 NormalToWorld(const Point3& n) const;
  };

  int Build(int begin, int end);
  bool IntersectShape(int i, const Ray& ray, float tMax, Hit* hit) const;
  bool IntersectMesh(const PlacedMesh& placed, const Ray& ray, float tMax, Hit* hit) const;
  template <typename Visit>
  void Traverse(const Ray& ray, const float* tMax, const Visit& visit) const;

  std::vector<Shape> shapes_;  // in the scene's order, then the instances
  std::vector<PlacedMesh> instances_;
  std::vector<int> order_;  // shape indices, grouped by leaf
  std::vector<Node> nodes_;
};
