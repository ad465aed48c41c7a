#include "scene_models.h"

#include <map>
#include <memory>

#include "model_memory.h"
#include "model_placement.h"
#include "model_reader.h"
#include "param_block.h"
#include "scene.h"
#include "scene_element.h"

namespace {

// What a model holds once read: its meshes' arrays.
size_t ModelBytes(const Model& model) {
  size_t bytes = 0;
  for (const TriangleMesh& m : model.meshes)
    bytes += MeshBytes(m.positions.size(), m.TriangleCount(), !m.uvs.empty());
  return bytes;
}

using ModelFiles = std::map<std::string, std::shared_ptr<const Model>>;

void Place(const ModelFiles& files, Scene& scene) {
  std::vector<std::shared_ptr<const ModelPlacement>> placements;
  for (const MeshObject& object : scene.meshObjects) {
    auto placement = std::make_shared<ModelPlacement>();
    placement->name = object.name;
    auto found = files.find(object.file);
    // A file named after the scene was read (in the editor) is not read here: it draws nothing
    // until the scene is opened again.
    if (found != files.end()) placement->model = found->second;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) placement->toWorld.m[r][c] = object.toWorld[r][c];
    placements.push_back(std::move(placement));
  }
  scene.models = std::move(placements);
}

}  // namespace

bool ReadSceneModels(Scene* scene, const std::string& scenePath, bool json, Failure* failure) {
  auto files = std::make_shared<ModelFiles>();
  size_t held = 0;
  const std::vector<SceneElement*>& shapes = scene->ShapeElements();
  for (size_t i = 0; i < shapes.size(); ++i) {
    IParamBlock2* block = shapes[i]->Block();
    if (block->GetInt(kShapeKind) != kMeshShapeKind) continue;
    std::string place = scenePath + ": " + (json ? "/objects/" : "object ") + std::to_string(i);
    std::string file = block->GetStr(kShapeFile).data();
    if (file.empty())
      return Fail(failure, ExitCode::kInputWrong, place + ": a mesh needs the file of its model");
    if (files->count(file)) continue;
    auto model = std::make_shared<Model>();
    Failure read;
    size_t budget = held < kModelMemory ? kModelMemory - held : 0;
    if (!ReadModel(file, budget, model.get(), &read))
      return Fail(failure, read.code, place + ": " + read.message);
    held += ModelBytes(*model);
    (*files)[file] = model;
  }
  if (files->empty()) return true;
  scene->placeModels = [files](Scene& s) { Place(*files, s); };
  // Mesh objects the scene cached while it was read are placed now; else its next Update does.
  if (!scene->meshObjects.empty()) scene->placeModels(*scene);
  return true;
}
