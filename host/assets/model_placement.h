// A model file placed in a scene: the model as read, shared by every placement of that file, and
// the transform that puts it in the world.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "affine_transform.h"
#include "model.h"

class Mtl;

struct ModelPlacement {
  // Put in front of the model's node names in the mattes ("robot/arm"); empty for none.
  std::string name;
  std::shared_ptr<const Model> model;
  AffineTransform toWorld;  // from the model file's coordinates to the world's
  // What each of the model's materials is shaded with when no scene material of its name
  // replaces it (a Standard made from it by the stage that read the file); null for none.
  std::vector<Mtl*> materials;
};
