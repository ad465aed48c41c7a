/*
 * Loads the plug-ins and then reads the scene, in that order because the reader finds classes in
 * the directory that the loader fills, and reports notices on err.
 */
#include "open_scene.h"

#include "host_paths.h"

bool OpenedScene::Open(const std::string& path, FILE* err, Failure* failure, SceneUse use) {
  if (!loader.LoadFolder(PluginFolder(), failure)) return false;
  for (const PluginLoader::Refusal& r : loader.Refusals())
    std::fprintf(err, "host: plug-in %s refused: %s\n", r.path.c_str(), r.reason.c_str());
  if (!file.Read(path, directory, &scene, &missing, use, failure)) return false;
  for (const std::string& warning : file.Warnings())
    std::fprintf(err, "host: %s\n", warning.c_str());
  return true;
}

// Reports what the last Open put in `missing`; nothing is printed when that is empty.
void OpenedScene::WarnOfMissingClasses(FILE* err) const {
  for (const MissingClass& m : missing)
    std::fprintf(err, "host: class %s (%s) is not loaded: %d %s\n", ClassIdText(m.id).c_str(),
                 SuperClassName(m.superClass, "object"), m.objects,
                 m.objects == 1 ? "object kept as it was" : "objects kept as they were");
}
