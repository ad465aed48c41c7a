// Intersection of rays with the scene's planes, spheres and boxes, with their UV mapping
// (scene.h describes it). A scene's shape is first made a Shape, which holds what every ray
// would otherwise work out again: a plane's axes, a box's corners, a sphere's squared radius.
#pragma once

#include "ray.h"
#include "scene.h"

// An axis-aligned box that holds a shape.
struct Bounds {
  Point3 lo, hi;
};

struct Shape {
  ShapeKind kind = ShapeKind::Sphere;
  Point3 center, normal;
  Point3 uPerSize, vPerSize;  // Plane: its axes, each divided by its size along it
  Point3 lo, hi, size;        // Box: its corners and size
  float radius = 1, radiusSquared = 1, inverseRadius = 1;
  int instance = -1;  // a mesh instance's index in its ShapeIndex, which tests it
  // A little larger than the shape, so that rounding in a test against them never loses a hit.
  Bounds bounds;
};

Shape PrepareShape(const SceneShape& shape);

// True when `ray` meets `shape` at a distance in (tMin, tMax); *hit is then filled, its shape
// index left to the caller.
bool Intersect(const Shape& shape, const Ray& ray, float tMin, float tMax, Hit* hit);

// The world-space gradients of a primitive's u and v at `point` on it (`normal` its normal
// there): a step dp along the surface changes u by DotProd(*gradU, dp).
void UvGradients(const Shape& shape, const Point3& point, const Point3& normal, Point3* gradU,
                 Point3* gradV);
