// What the mattes call the scene's shapes, materials and G-buffer ids. Shapes of one name share a
// name, and so a matte; a shape without a name, or an id without one, gets a name that says what
// it is and which one, so that every matte of a file has a name an artist can type.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "scene.h"

class Mtl;

// The name of the SDK's grey material, which shades shapes without a material of their own.
extern const char kDefaultMaterialName[];

// Only these ids are named and have mattes: 0 means that a sample carries no id.
constexpr int kFirstNamedId = 1, kLastNamedId = 255;

std::string ShapeMatteName(const Scene& scene, size_t shape);  // "name", or "unnamed sphere 2"
std::string MaterialMatteName(const Scene& scene, const Mtl* material);  // null: the default
std::string IdMatteName(const Scene& scene, int id);                     // scene.idNames, or "id 5"

// Each shape's names as small numbers for the renderer, which accumulates coverage by number:
// shapeKey[i] indexes shapeNames and materialKey[i] materialNames. Id keys are the ids.
struct MatteKeys {
  std::vector<std::string> shapeNames, materialNames;
  std::vector<int> shapeKey, materialKey;
};

MatteKeys CollectMatteKeys(const Scene& scene);

// The key of `name` in names, which `index` (name to key) mirrors: its key, or a new one after the
// others, for the keys of shapes that the scene itself does not list (a model's meshes).
int InternMatteName(const std::string& name, std::vector<std::string>* names,
                    std::map<std::string, int>* index);
