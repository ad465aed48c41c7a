// The scene's shapes, prepared for rays, under a bounding volume hierarchy, so that the cost of
// a ray grows with the logarithm of the number of shapes rather than with the number. Built
// once a frame, after Update, from the scene's shapes; read by every render thread.
#pragma once

#include <vector>

#include "shapes.h"

class ShapeIndex {
 public:
  explicit ShapeIndex(const std::vector<SceneShape>& shapes);

  // The nearest hit closer than tMax, with its shape's index; of hits at the same distance, the
  // shape that the scene lists first. False when there is none, *hit then holding nothing.
  bool Nearest(const Ray& ray, float tMax, Hit* hit) const;
  // True when anything lies between the ray's origin and tMax (a shadow ray).
  bool Occluded(const Ray& ray, float tMax) const;

  const Shape& ShapeOf(int shape) const { return shapes_[shape]; }

 private:
  // A leaf holds the shapes order_[first, first + count); an inner node has count 0, its first
  // child right after it and its second at `first`.
  struct Node {
    Bounds bounds;
    int first = 0, count = 0;
  };

  int Build(int begin, int end);
  template <typename Visit>
  void Traverse(const Ray& ray, const float* tMax, const Visit& visit) const;

  std::vector<Shape> shapes_;  // in the scene's order
  std::vector<int> order_;     // shape indices, grouped by leaf
  std::vector<Node> nodes_;
};
