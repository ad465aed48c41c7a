// A scene file opened with the plug-ins of the host's plug-in folder, as each command that reads
// a scene starts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "class_directory.h"
#include "exit_code.h"
#include "plugin_loader.h"
#include "scene.h"
#include "scene_file.h"

// The members go in the order that lets the scene's objects be released before the modules
// that made them are unloaded.
struct OpenedScene {
  ClassDirectory directory;
  PluginLoader loader{&directory};
  Scene scene;
  SceneFile file;
  std::vector<MissingClass> missing;

  // Loads the plug-ins, reports each refused one on err, and reads the scene at path, saying on
  // err what the readers of its models passed over. False
  // with *failure set when the plug-in folder (the environment) or the scene (the input) cannot
  // be read; the refused plug-ins alone do not stop it.
  [[nodiscard]] bool Open(const std::string& path, FILE* err, Failure* failure, SceneUse use = SceneUse::kRead);

  // Says on err, for each class of the file that no loaded module offers, that its objects are
  // kept as they were: what a command that writes the scene back does with them.
  void WarnOfMissingClasses(FILE* err) const;
};
