// A model file as read: its meshes once, the nodes that place them, and its materials by name.
#pragma once

#include <cstdint>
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
  // The base colour picture: a path relative to the model's folder, or empty. A picture embedded
  // in the file is named after the file and its image's JSON pointer, "robot.glb#/images/2"
  // (docs/assets.md), and its bytes are among Model::pictures.
  std::string baseColourTexture;
};

// A picture stored inside the model file (a GLB buffer view, a data URI), handed on as its bytes.
struct ModelPicture {
  std::string name;                  // as ModelMaterial::baseColourTexture names it: "robot.glb#/images/2"
  std::string mimeType;              // "image/png", "image/jpeg"; empty when the file says none
  std::vector<unsigned char> bytes;  // the encoded picture as the file stores it
};

struct Model {
  std::string file;                  // as the scene named it
  std::vector<TriangleMesh> meshes;
  std::vector<ModelInstance> instances;
  std::vector<ModelMaterial> materials;
  std::vector<ModelPicture> pictures;  // the embedded pictures that materials name
  std::vector<std::string> warnings;  // what was passed over, one line a kind
  // What the reader worked out, before reading, that the read would hold at its peak: the
  // figure the memory budget was held against.
  uint64_t readPeakBytes = 0;
};
