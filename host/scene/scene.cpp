#include "scene.h"

#include "mtl.h"
#include "texmap.h"

SceneRoot::~SceneRoot() { DeleteAllRefsFromMe(); }

int SceneRoot::Add(ReferenceTarget* target) {
  int index = NumRefs();
  refs_.push_back(nullptr);
  if (ReplaceReference(index, target) != REF_SUCCEED) {
    refs_.pop_back();
    return -1;
  }
  return index;
}

RefTargetHandle SceneRoot::GetReference(int i) {
  return i >= 0 && i < NumRefs() ? refs_[i] : nullptr;
}

void SceneRoot::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < NumRefs()) refs_[i] = target;
}

Scene::Scene() : root_(new SceneRoot) {}

// The root lets go of every target; those that nothing else holds are deleted by the graph.
Scene::~Scene() = default;

bool Scene::AddTexture(const std::string& name, Texmap* map) {
  if (!map || FindTexture(name) || root_->Add(map) < 0) return false;
  if (map->GetName().Length() == 0) map->SetName(name.c_str());
  textures.push_back({name, map});
  textureByName_[name] = map;
  return true;
}

bool Scene::AddMaterial(const std::string& name, Mtl* mtl) {
  if (!mtl || FindMaterial(name) || root_->Add(mtl) < 0) return false;
  if (mtl->GetName().Length() == 0) mtl->SetName(name.c_str());
  materials.push_back({name, mtl});
  materialByName_[name] = mtl;
  return true;
}

Texmap* Scene::FindTexture(const std::string& name) const {
  auto found = textureByName_.find(name);
  return found == textureByName_.end() ? nullptr : found->second;
}

std::string Scene::TextureNames() const {
  std::string names;
  for (const NamedTexture& t : textures) names += (names.empty() ? "" : ", ") + t.name;
  return names.empty() ? "(none)" : names;
}

Mtl* Scene::FindMaterial(const std::string& name) const {
  auto found = materialByName_.find(name);
  return found == materialByName_.end() ? nullptr : found->second;
}

Interval Scene::Update(TimeValue t) {
  Interval valid = FOREVER;
  for (const NamedMaterial& m : materials) m.mtl->Update(t, valid);
  for (const NamedTexture& tex : textures) tex.map->Update(t, valid);
  return valid;
}
