/*
 * Turns a scene's shapes and model placements into what a ray hit is looked up in: the index, the
 * materials and the matte keys, which share one numbering, scene shapes first and then the mesh
 * instances that have triangles. The constructor gathers those instances, takes over or builds
 * their hierarchies, and then fills the index and the keys side by side. Matches tells whether the
 * result still fits a scene. The free size functions work from the scene alone, without building a
 * hierarchy.
 */
#include "scene_geometry.h"

#include <atomic>
#include <functional>
#include <new>
#include <set>
#include <string>

#include "parallel_for.h"

namespace {

// A repeated name keeps its last position: {"a", "b", "a"} gives a = 2 and b = 1.
std::map<std::string, int> IndexOf(const std::vector<std::string>& names) {
  std::map<std::string, int> index;
  for (size_t i = 0; i < names.size(); ++i) index[names[i]] = static_cast<int>(i);
  return index;
}

// Must hold before model->meshes is indexed by instance.mesh.
bool Places(const ModelPlacement& placement, const ModelInstance& instance) {
  return placement.model && instance.mesh >= 0 &&
         size_t(instance.mesh) < placement.model->meshes.size();
}

}  // namespace

// A nameless node that is shape 7 under the placement "robot" becomes "robot/unnamed mesh 7";
// without a placement name the prefix and its slash are left out.
std::string MeshInstanceMatteName(const ModelPlacement& placement, const ModelInstance& instance,
                                  size_t shape) {
  std::string node =
      instance.name.empty() ? "unnamed mesh " + std::to_string(shape) : instance.name;
  return placement.name.empty() ? node : placement.name + "/" + node;
}

SceneGeometry::SceneGeometry(const Scene& scene, const SceneGeometry* previous, TaskQueue* helpers)
    : shapesVersion_(scene.shapesVersion), models_(scene.models) {
  // Every mesh instance, in order, with the hierarchies that the geometry before has built.
  struct Placed {
    const ModelPlacement* placement;
    const ModelInstance* instance;
    const TriangleMesh* mesh;
  };
  std::vector<Placed> placed;
  std::vector<const TriangleMesh*> unbuilt;
  for (const std::shared_ptr<const ModelPlacement>& placement : models_) {
    if (!placement || !placement->model) continue;
    const Model& model = *placement->model;
    for (const ModelInstance& instance : model.instances) {
      if (!Places(*placement, instance)) continue;
      const TriangleMesh& mesh = model.meshes[instance.mesh];
      // ShapeIndex leaves out instances without triangles too. Kept here, one would shift the
      // materials and keys of the instances after it against the index's shape numbers.
      if (mesh.TriangleCount() == 0) continue;
      placed.push_back(Placed{placement.get(), &instance, &mesh});
      // The null entry marks the mesh as seen, so that further instances of it neither look it up
      // nor queue it again. It is filled just below or after the parallel build.
      auto entry = hierarchies_.emplace(&mesh, nullptr);
      if (!entry.second) continue;
      // Meshes are matched by address, which is sound because previous still owns its models: no
      // address it knows can have passed to another mesh.
      auto kept = previous ? previous->hierarchies_.find(&mesh) : hierarchies_.end();
      if (previous && kept != previous->hierarchies_.end())
        entry.first->second = kept->second;
      else
        unbuilt.push_back(&mesh);
    }
  }

  // The meshes new to the render are built side by side, each on one thread; then the upper
  // level and the mattes' keys, which at a million shapes take about as long as each other.
  std::vector<std::shared_ptr<const MeshHierarchy>> built(unbuilt.size());
  std::atomic<bool> outOfMemory{false};
  // Carries a failed allocation out of a parallel piece as a flag; the constructor throws it again
  // once ParallelFor has returned.
  auto guarded = [&](const std::function<void()>& work) {
    try {
      work();
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  };
  ParallelFor(helpers, static_cast<int>(unbuilt.size()), [&](int i) {
    guarded([&] { built[i] = std::make_shared<const MeshHierarchy>(*unbuilt[i]); });
  });
  if (outOfMemory) throw std::bad_alloc();
  // The tasks wrote only to their own slots of built, so the map is changed by one thread alone.
  for (size_t i = 0; i < unbuilt.size(); ++i) hierarchies_[unbuilt[i]] = built[i];

  std::vector<MeshInstance> instances;
  // Scene shapes first, then placed in order, to match the index: MaterialOf is called with the
  // shape number of a hit.
  for (const SceneShape& s : scene.shapes) materials_.push_back(s.material);
  for (const Placed& p : placed) {
    instances.push_back(
        MeshInstance{hierarchies_[p.mesh].get(), p.placement->toWorld * p.instance->toModel});
    const Model& model = *p.placement->model;
    int material = p.mesh->material;
    // A material number out of range leaves shading null, which stands for the renderer's default.
    bool named = material >= 0 && size_t(material) < model.materials.size();
    // A scene material of the asset material's name replaces it; else the placement's own.
    Mtl* shading = named ? scene.FindMaterial(model.materials[material].name) : nullptr;
    if (!shading && named && size_t(material) < p.placement->materials.size())
      shading = p.placement->materials[material];
    materials_.push_back(shading);
  }

  MatteKeys keys;
  // The two pieces write to different objects, index_ and keys, and only read what they share.
  ParallelFor(helpers, 2, [&](int piece) {
    guarded([&] {
      if (piece == 1) {
        index_ = std::make_unique<ShapeIndex>(scene.shapes, instances);
        return;
      }
      keys = CollectMatteKeys(scene);
      if (placed.empty()) return;
      // The names' keys by name, made only for a scene with models: at a million shapes a map
      // of their names costs as much as the keys themselves.
      std::map<std::string, int> shapeIndex = IndexOf(keys.shapeNames);
      std::map<std::string, int> materialIndex = IndexOf(keys.materialNames);
      for (size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        const Model& model = *p.placement->model;
        // With 3 scene shapes, placed[0] is shape 3, the number ShapeIndex gives it.
        size_t shape = scene.shapes.size() + i;
        keys.shapeKey.push_back(
            InternMatteName(MeshInstanceMatteName(*p.placement, *p.instance, shape),
                            &keys.shapeNames, &shapeIndex));
        int material = p.mesh->material;
        bool named = material >= 0 && size_t(material) < model.materials.size();
        keys.materialKey.push_back(
            InternMatteName(named ? model.materials[material].name : kDefaultMaterialName,
                            &keys.materialNames, &materialIndex));
      }
    });
  });
  if (outOfMemory) throw std::bad_alloc();
  keys_ = std::make_shared<const MatteKeys>(std::move(keys));
}

// Placements are compared by pointer and order, not by content, so a changed placement must arrive
// as a new object. models_ keeps the old ones alive, so a new one cannot reuse their address.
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

// Counts meshes that no instance places as well, unlike SceneMeshBytes. The set of addresses keeps
// a model shared by several placements from counting twice.
size_t SceneMeshArrayBytes(const Scene& scene) {
  std::set<const TriangleMesh*> counted;
  size_t bytes = 0;
  for (const std::shared_ptr<const ModelPlacement>& placement : scene.models) {
    if (!placement || !placement->model) continue;
    for (const TriangleMesh& mesh : placement->model->meshes)
      if (counted.insert(&mesh).second) bytes += MeshArrayBytes(mesh);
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
