// A model file placed in a scene: the model as read, shared by every placement of that file, and
// the transform that puts it in the world.
#pragma once

#include <memory>
#include <string>

#include "affine_transform.h"
#include "model.h"

struct ModelPlacement {
  // Put in front of the model's node names in the mattes ("robot/arm"); empty for none.
  std::string name;
  std::shared_ptr<const Model> model;
  AffineTransform toWorld;  // from the model file's coordinates to the world's
};
