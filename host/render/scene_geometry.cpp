#include "scene_geometry.h"

#include <set>
#include <string>

namespace {

std::map<std::string, int> IndexOf(const std::vector<std::string>& names) {
  std::map<std::string, int> index;
  for (size_t i = 0; i < names.size(); ++i) index[names[i]] = static_cast<int>(i);
  return index;
}

bool Places(const ModelPlacement& placement, const ModelInstance& instance) {
  return placement.model && instance.mesh >= 0 &&
         size_t(instance.mesh) < placement.model->meshes.size();
}

}  // namespace

std::string MeshInstanceMatteName(const ModelPlacement& placement, const ModelInstance& instance,
                                  size_t shape) {
  std::string node =
      instance.name.empty() ? "unnamed mesh " + std::to_string(shape) : instance.name;
  return placement.name.empty() ? node : placement.name + "/" + node;
}

SceneGeometry::SceneGeometry(const Scene& scene, const SceneGeometry* previous)
    : shapesVersion_(scene.shapesVersion), models_(scene.models) {
  MatteKeys keys = CollectMatteKeys(scene);
  // The names' keys by name, made only for a scene with models: at a million shapes a map of
  // their names costs as much as the keys themselves.
  std::map<std::string, int> shapeIndex, materialIndex;
  if (!models_.empty()) {
    shapeIndex = IndexOf(keys.shapeNames);
    materialIndex = IndexOf(keys.materialNames);
  }
  for (const SceneShape& s : scene.shapes) materials_.push_back(s.material);

  std::vector<MeshInstance> instances;
  for (const std::shared_ptr<const ModelPlacement>& placement : models_) {
    if (!placement || !placement->model) continue;
    const Model& model = *placement->model;
    for (const ModelInstance& instance : model.instances) {
      if (!Places(*placement, instance)) continue;
      const TriangleMesh& mesh = model.meshes[instance.mesh];
      if (mesh.TriangleCount() == 0) continue;
      std::shared_ptr<const MeshHierarchy>& hierarchy = hierarchies_[&mesh];
      if (!hierarchy && previous) {
        auto kept = previous->hierarchies_.find(&mesh);
        if (kept != previous->hierarchies_.end()) hierarchy = kept->second;
      }
      if (!hierarchy) hierarchy = std::make_shared<const MeshHierarchy>(mesh);
      instances.push_back(MeshInstance{hierarchy.get(), placement->toWorld * instance.toModel});

      size_t shape = scene.shapes.size() + instances.size() - 1;
      keys.shapeKey.push_back(InternMatteName(MeshInstanceMatteName(*placement, instance, shape),
                                              &keys.shapeNames, &shapeIndex));
      bool named = mesh.material >= 0 && size_t(mesh.material) < model.materials.size();
      std::string material = named ? model.materials[mesh.material].name : kDefaultMaterialName;
      keys.materialKey.push_back(InternMatteName(material, &keys.materialNames, &materialIndex));
      // A scene material of the asset material's name replaces it; else the placement's own.
      Mtl* shading = named ? scene.FindMaterial(material) : nullptr;
      if (!shading && named && size_t(mesh.material) < placement->materials.size())
        shading = placement->materials[mesh.material];
      materials_.push_back(shading);
    }
  }
  index_ = std::make_unique<ShapeIndex>(scene.shapes, instances);
  keys_ = std::make_shared<const MatteKeys>(std::move(keys));
}

bool SceneGeometry::Matches(const Scene& scene) const {
  return scene.shapesVersion == shapesVersion_ && scene.models == models_;
}

size_t SceneGeometry::MeshBytes() const {
  size_t bytes = 0;
  for (const auto& entry : hierarchies_) {
    bytes += MeshArrayBytes(*entry.first) + entry.second->Bytes();
  }
  return bytes;
}

size_t SceneMeshBytes(const Scene& scene) {
  std::set<const TriangleMesh*> counted;
  size_t bytes = 0;
  for (const std::shared_ptr<const ModelPlacement>& placement : scene.models) {
    if (!placement || !placement->model) continue;
    for (const ModelInstance& instance : placement->model->instances) {
      if (!Places(*placement, instance)) continue;
      const TriangleMesh& mesh = placement->model->meshes[instance.mesh];
      if (counted.insert(&mesh).second) bytes += MeshBytes(mesh);
    }
  }
  return bytes;
}
