// Intersection of rays with the scene's planes, spheres and boxes, with their UV mapping
// (scene.h describes it).
#pragma once

#include <vector>

#include "ray.h"
#include "scene.h"

// True when `ray` meets `object` at a distance in (tMin, tMax); *hit is then filled, its object
// index left to the caller.
bool Intersect(const SceneObject& object, const Ray& ray, float tMin, float tMax, Hit* hit);

// The nearest hit among `objects` closer than tMax.
bool IntersectNearest(const std::vector<SceneObject>& objects, const Ray& ray, float tMax,
                      Hit* hit);

// True when anything lies between the ray's origin and tMax (a shadow ray).
bool Occluded(const std::vector<SceneObject>& objects, const Ray& ray, float tMax);
