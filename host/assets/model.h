// A model file as read: its meshes once, the nodes that place them, and its materials by name.
#pragma once

#include <string>
#include <vector>

#include "affine_transform.h"
#include "color.h"
#include "triangle_mesh.h"

// A node of the file's hierarchy that draws a mesh, its transform flattened from the root.
struct ModelInstance {
  std::string name;          // the node's name: the object's name in the mattes
  int mesh = 0;              // index in Model::meshes
  AffineTransform toModel;   // from the mesh's coordinates to the model file's
};

// A material of the file, which a scene material of the same name replaces.
struct ModelMaterial {
  std::string name;
  AColor baseColour{1, 1, 1, 1};
  // The base colour picture: a path relative to the model's folder, or empty. An image embedded
  // in the file (a GLB buffer view, a data URI) is named as docs/assets.md says.
  std::string baseColourTexture;
};

struct Model {
  std::string file;                  // as the scene named it
  std::vector<TriangleMesh> meshes;
  std::vector<ModelInstance> instances;
  std::vector<ModelMaterial> materials;
  std::vector<std::string> warnings;  // what was passed over, one line a kind
};
