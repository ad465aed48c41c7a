#include "scene_models.h"

#include <map>
#include <memory>

#include "bitmap_manager.h"
#include "class_directory.h"
#include "host_paths.h"
#include "json_params.h"
#include "model_memory.h"
#include "model_placement.h"
#include "model_reader.h"
#include "mtl.h"
#include "param_block.h"
#include "scene.h"
#include "scene_element.h"
#include "texmap.h"

namespace {

// What a model holds once read: its meshes' arrays.
size_t ModelBytes(const Model& model) {
  size_t bytes = 0;
  for (const TriangleMesh& m : model.meshes)
    bytes += MeshBytes(m.positions.size(), m.TriangleCount(), !m.uvs.empty());
  return bytes;
}

struct ModelFile {
  std::shared_ptr<const Model> model;
  std::vector<Mtl*> materials;  // one a model material, null where the scene replaces it
};
using ModelFiles = std::map<std::string, ModelFile>;

// A new object of the stdmaps class `name`, held by `holder`; null when no module offers it.
MtlBase* NewObject(const ClassDirectory& classes, SClass_ID super, const char* name, SceneRoot* holder) {
  const ClassDirectory::Entry* entry = classes.FindByName(super, name);
  auto* object = entry ? static_cast<MtlBase*>(entry->desc->Create(FALSE)) : nullptr;
  if (!object) return nullptr;
  if (holder->Add(object) < 0) {
    object->DeleteThis();
    return nullptr;
  }
  return object;
}

void Set(Animatable* object, const char* name, const AColor& value) {
  ParamHandle param = FindParam(object, name);
  if (param.block) param.block->SetValue(param.def->id, 0, value);
}

// A Standard for an asset material: its base colour the diffuse, its base colour picture an sRGB
// Bitmap of that file beside the model, or of the picture embedded in it (held in memory under
// the model's path and the image's pointer, "C:\\models\\robot.glb#/images/2").
Mtl* StandardFor(const ModelMaterial& source, const std::string& modelFolder,
                 const ClassDirectory& classes, SceneRoot* holder) {
  auto* material = static_cast<Mtl*>(NewObject(classes, MATERIAL_CLASS_ID, "Standard", holder));
  if (!material) return nullptr;
  material->SetName(source.name.c_str());
  Set(material, "diffuse", source.baseColour);
  if (!source.baseColourTexture.empty()) {
    auto* picture = static_cast<Texmap*>(NewObject(classes, TEXMAP_CLASS_ID, "Bitmap", holder));
    ParamHandle filename = picture ? FindParam(picture, "filename") : ParamHandle();
    ParamHandle map = FindParam(material, "diffuseMap");
    if (filename.block && map.block) {
      std::string path = JoinPath(modelFolder, source.baseColourTexture);
      filename.block->SetValue(filename.def->id, 0, CStr(path.c_str()));
      // Model files keep base colours in sRGB, whatever the picture's depth.
      ParamHandle space = FindParam(picture, "colorspace");
      if (space.block) space.block->SetValue(space.def->id, 0, ChoiceIndex(*space.def, "sRGB"));
      map.block->SetValue(map.def->id, 0, picture);
    }
  }
  // Its values do not animate: cached once, the Bitmap's picture read now.
  Interval valid = FOREVER;
  material->Update(0, valid);
  return material;
}

// The scene's placements, each kept from the last time while its mesh object is the same, so
// that a mesh that did not move keeps its placement (the renderer tells changes by pointer).
class Placer {
 public:
  Placer() = default;
  Placer(const Placer&) = delete;
  Placer& operator=(const Placer&) = delete;
  ~Placer() {
    for (int key : memoryFiles_) TheManager->RemoveMemoryFile(key);
  }

  ModelFiles& Files() { return files_; }

  // The model's embedded pictures, held for the Bitmaps that name them as long as the model is.
  void HoldPictures(const Model& model, const std::string& folder) {
    for (const ModelPicture& picture : model.pictures) {
      std::string name = JoinPath(folder, picture.name);
      int key = TheManager->AddMemoryFile(name.c_str(), picture.bytes.data(), picture.bytes.size());
      if (key) memoryFiles_.push_back(key);
    }
  }

  void Place(Scene& scene) {
    std::vector<std::shared_ptr<const ModelPlacement>> placements;
    for (size_t i = 0; i < scene.meshObjects.size(); ++i) {
      const MeshObject& object = scene.meshObjects[i];
      if (i < last_.size() && last_[i] == object && i < scene.models.size()) {
        placements.push_back(scene.models[i]);
        continue;
      }
      placements.push_back(Made(object));
    }
    last_ = scene.meshObjects;
    scene.models = std::move(placements);
  }

 private:
  std::shared_ptr<const ModelPlacement> Made(const MeshObject& object) const {
    auto placement = std::make_shared<ModelPlacement>();
    placement->name = object.name;
    auto found = files_.find(object.file);
    // A file named after the scene was read (in the editor) is not read here: it draws nothing
    // until the scene is opened again.
    if (found != files_.end()) {
      placement->model = found->second.model;
      placement->materials = found->second.materials;
    }
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) placement->toWorld.m[r][c] = object.toWorld[r][c];
    return placement;
  }

  ModelFiles files_;
  std::vector<MeshObject> last_;  // what the scene's placements were made from
  std::vector<int> memoryFiles_;  // the embedded pictures' entries in TheManager
};

}  // namespace

bool ReadSceneModels(Scene* scene, const std::string& scenePath, bool json,
                     const ClassDirectory& classes, std::vector<std::string>* warnings,
                     Failure* failure) {
  warnings->clear();
  auto placer = std::make_shared<Placer>();
  ModelFiles& files = placer->Files();
  // The asset materials' Standards live as long as the placements that name them.
  auto holder = std::make_shared<SceneRoot>();
  size_t held = 0;
  const std::vector<SceneElement*>& shapes = scene->ShapeElements();
  for (size_t i = 0; i < shapes.size(); ++i) {
    IParamBlock2* block = shapes[i]->Block();
    if (block->GetInt(kShapeKind) != kMeshShapeKind) continue;
    // A binary file's messages number its objects otherwise: the mesh is named by its shape.
    std::string place = scenePath + ": " + (json ? "/objects/" : "shape ") + std::to_string(i);
    std::string file = block->GetStr(kShapeFile).data();
    if (file.empty())
      return Fail(failure, ExitCode::kInputWrong, place + ": a mesh needs the file of its model");
    if (files.count(file)) continue;
    auto model = std::make_shared<Model>();
    Failure fault;
    size_t budget = held < kModelMemory ? kModelMemory - held : 0;
    if (!ReadModel(file, budget, model.get(), &fault))
      return Fail(failure, fault.code, place + ": " + fault.message);
    for (const std::string& warning : model->warnings)
      warnings->push_back(place + ": " + file + ": " + warning);
    held += ModelBytes(*model);
    ModelFile& read = files[file];
    read.model = model;
    placer->HoldPictures(*model, FolderOf(file));
    for (const ModelMaterial& material : model->materials)
      read.materials.push_back(scene->FindMaterial(material.name)
                                   ? nullptr
                                   : StandardFor(material, FolderOf(file), classes, holder.get()));
  }
  if (files.empty()) return true;
  scene->placeModels = [placer, holder](Scene& s) { placer->Place(s); };
  // Mesh objects the scene cached while it was read are placed now; else its next Update does.
  if (!scene->meshObjects.empty()) scene->placeModels(*scene);
  return true;
}
