/*
 * Loads the plug-ins into the directory before the scene is read against it; reversed, the reader
 * would find none of their classes there.
 */
#include "opened_scene.h"

#include "host_paths.h"
#include "open_scene.h"

bool OpenedScene::Open(const std::string& path, FILE* err, Failure* failure) {
  if (!loader.LoadFolder(PluginFolder(), failure)) return false;
  for (const PluginLoader::Refusal& r : loader.Refusals())
    std::fprintf(err, "host: plug-in %s refused: %s\n", r.path.c_str(), r.reason.c_str());
  std::string error;
  if (!OpenSceneFile(path, directory, &scene, &missing, &error))
    return Fail(failure, ExitCode::kInputWrong, error);
  return true;
}
