// Rays and what they hit, in world space.
#pragma once

#include "color.h"

struct Ray {
  Point3 origin;
  Point3 dir;  // unit length
};

struct Hit {
  float t = 0;        // distance along the ray
  Point3 point;       // world space
  Point3 normal;      // unit, facing the ray: a mesh's is interpolated from its vertices' normals
  Point3 surface;     // the surface's own unit normal, facing the ray: a triangle's face
  Point3 uvw;         // texture coordinates, w = 0
  int shape = -1;     // index in the scene's shapes, then its models' mesh instances
  int triangle = -1;  // a mesh's: the triangle met
};
