// The parameters of a scene file's texture or material: found by internal name in the target's
// parameter blocks and set from the file's values, the block's refusals passed on with the place.
#pragma once

#include <string>

#include "json_values.h"
#include "param_block.h"

class Animatable;
struct Scene;

struct ParamHandle {
  IParamBlock2* block = nullptr;
  const ParamDef* def = nullptr;
};

// The parameter of `target` named `name` in any of its blocks; block null when there is none.
ParamHandle FindParam(Animatable* target, const std::string& name);

// The internal names of all of target's parameters, for messages.
std::string ParamNames(Animatable* target);

// What a scene file's values refer to: the scene's named textures, and the folder that relative
// file names start from.
struct ParamSources {
  const Scene* scene;
  std::string folder;
};

// Sets the parameter from a plain value, or from {"keys": [[frame, value], ...]} for an
// animatable one. Fails with the place of the faulty value.
void SetParam(const ParamHandle& param, const Json& value, const JsonPlace& place,
              const ParamSources& sources);
