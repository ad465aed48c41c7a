/*
 * Gives shapes, materials and ids their matte names, and turns names into small keys.
 * CollectMatteKeys interns each shape's own name and its material's in two separate lists, each
 * counting from 0. Shapes called a, b, a get the keys 0, 1, 0.
 */
#include "matte_names.h"

#include <map>

#include "scene_element.h"

const char kDefaultMaterialName[] = "default";

int InternMatteName(const std::string& name, std::vector<std::string>* names,
                     std::map<std::string, int>* index) {
  auto found = index->find(name);
  if (found != index->end()) return found->second;
  names->push_back(name);
  return (*index)[name] = static_cast<int>(names->size()) - 1;
}

std::string ShapeMatteName(const Scene& scene, size_t shape) {
  const SceneShape& o = scene.shapes[shape];
  if (!o.name.empty()) return o.name;
  // The position in scene.shapes keeps two nameless shapes of one kind apart.
  return std::string("unnamed ") + kShapeKindNames[static_cast<int>(o.shape)] + " " +
         std::to_string(shape);
}

// The first entry with this pointer gives the name; a null or unlisted material falls through to
// the default.
std::string MaterialMatteName(const Scene& scene, const Mtl* material) {
  for (const NamedMaterial& m : scene.materials)
    if (m.mtl == material) return m.name;
  return kDefaultMaterialName;
}

std::string IdMatteName(const Scene& scene, int id) {
  auto found = scene.idNames.find(id);
  return found != scene.idNames.end() ? found->second : "id " + std::to_string(id);
}

MatteKeys CollectMatteKeys(const Scene& scene) {
  MatteKeys keys;
  std::map<std::string, int> shapes, materials;
  for (size_t i = 0; i < scene.shapes.size(); ++i) {
    keys.shapeKey.push_back(InternMatteName(ShapeMatteName(scene, i), &keys.shapeNames, &shapes));
    keys.materialKey.push_back(InternMatteName(MaterialMatteName(scene, scene.shapes[i].material),
                                      &keys.materialNames, &materials));
  }
  return keys;
}
