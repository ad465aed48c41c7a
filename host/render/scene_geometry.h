// What the renderer builds from a scene's shapes and models: the two-level hierarchy (one
// hierarchy a mesh, one over the shapes and mesh instances), the mattes' keys and each shape's
// material. The renderer keeps it from frame to frame and builds it again only for a frame whose
// shapes or models changed (Scene::shapesVersion, the models' pointers); a mesh's hierarchy is
// built once and carried over to the next geometry while a model still holds the mesh.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "matte_names.h"
#include "mesh_hierarchy.h"
#include "model_placement.h"
#include "scene.h"
#include "shape_index.h"
#include "task_queue.h"

class SceneGeometry {
 public:
  // The meshes' hierarchies that `previous`, when given, has built are taken rather than built
  // again; the others are built on this thread and on those of `helpers` (none when null) that
  // come free. Throws std::bad_alloc when memory runs out.
  SceneGeometry(const Scene& scene, const SceneGeometry* previous, TaskQueue* helpers = nullptr);

  // Whether it was built from the scene's shapes and models as they are now.
  bool Matches(const Scene& scene) const;

  const ShapeIndex& Index() const { return *index_; }
  // What the G-buffer's keys name; shared with the frames rendered from this geometry.
  const std::shared_ptr<const MatteKeys>& Keys() const { return keys_; }
  // Shape i's material (the index's numbering), null for the renderer's default.
  Mtl* MaterialOf(int shape) const { return materials_[shape]; }
  // How many meshes have a hierarchy, each counted once however many instances place it.
  size_t MeshCount() const { return hierarchies_.size(); }
  // The bytes the meshes hold: their arrays and their hierarchies, each mesh once.
  size_t MeshBytes() const;

 private:
  int shapesVersion_;
  std::vector<std::shared_ptr<const ModelPlacement>> models_;  // keep the meshes alive
  std::map<const TriangleMesh*, std::shared_ptr<const MeshHierarchy>> hierarchies_;
  std::unique_ptr<ShapeIndex> index_;
  std::shared_ptr<const MatteKeys> keys_;
  std::vector<Mtl*> materials_;
};

// The most bytes the scene's meshes may take in a render, each mesh once (MeshBytes), for the
// check before the render starts.
size_t SceneMeshBytes(const Scene& scene);
// The bytes of the arrays of every mesh the scene's models hold, each once: what of the memory
// that reading the scene took its meshes hold already.
size_t SceneMeshArrayBytes(const Scene& scene);

// The name of a model's mesh instance in the CryptoObject matte: the placement's name in front
// of the node's ("robot/arm"), or "unnamed mesh N" (N its shape number) for a node of no name.
std::string MeshInstanceMatteName(const ModelPlacement& placement, const ModelInstance& instance,
                                  size_t shape);
