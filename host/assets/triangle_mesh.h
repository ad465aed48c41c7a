// A model's triangles as the renderer holds them: flat arrays, read once per render and shared by
// every node that places them (instancing). Coordinates are the model's own; a ModelInstance
// carries the transform to the world.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "color.h"

// One drawable piece of a model: a glTF mesh primitive, or an OBJ group's faces of one material.
// Every array is indexed by vertex, and three `indices` make a triangle. UVs are in the maps'
// convention, u to the right and v up from the picture's bottom-left (docs/assets.md): a reader
// turns its format's convention into this one.
struct TriangleMesh {
  std::string name;               // the glTF mesh's or the OBJ group's name
  std::vector<Point3> positions;
  std::vector<Point3> normals;    // unit; made from the faces when the file has none
  std::vector<float> uvs;         // u, v a vertex; empty when the file has no UV set
  std::vector<uint32_t> indices;  // three a triangle, each below positions.size()
  int material = -1;              // index in the model's materials, -1 for none

  size_t TriangleCount() const { return indices.size() / 3; }
};
