#include "open_scene.h"

#include <fstream>

#include "chunk_format.h"
#include "scene_loader.h"

bool OpenSceneFile(const std::string& path, const ClassDirectory& classes, Scene* scene,
                   std::vector<MissingClass>* missing, std::string* error) {
  missing->clear();
  char magic[sizeof kSceneMagic] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return *error = path + ": cannot read the scene file", false;
  in.read(magic, sizeof magic);
  if (HasSceneMagic(magic, static_cast<size_t>(in.gcount())))
    return LoadSceneStream(path, classes, scene, missing, error);
  return LoadSceneFile(path, classes, scene, error);
}
