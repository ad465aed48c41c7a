// Opening a scene file of either kind: a binary scene file is known by its magic,
// anything else is read as a JSON scene file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "class_directory.h"
#include "exit_code.h"
#include "plugin_loader.h"
#include "scene.h"
#include "binary_reader.h"

// Reads the scene at `path` into the empty `scene`; the classes of a binary file that no
// loaded module offers go to *missing (always empty for a JSON file). False with *error set
// as the two loaders set it; the scene is then only fit to be destroyed.
bool OpenSceneFile(const std::string& path, const ClassDirectory& classes, Scene* scene,
                   std::vector<MissingClass>* missing, std::string* error);

// A scene file opened with the plug-ins of the host's plug-in folder, as each command that
// reads a scene starts. The members go in the order that lets the scene's objects be released
// before the modules that made them are unloaded.
struct OpenedScene {
  ClassDirectory directory;
  PluginLoader loader{&directory};
  Scene scene;
  std::vector<MissingClass> missing;

  // Loads the plug-ins, reports each refused one on err, and reads the scene at path. False
  // with *failure set when the plug-in folder (the environment) or the scene (the input) cannot
  // be read; the refused plug-ins alone do not stop it.
  bool Open(const std::string& path, FILE* err, Failure* failure);

  // Says on err, for each class of the file that no loaded module offers, that its objects are
  // kept as they were: what a command that writes the scene back does with them.
  void WarnOfMissingClasses(FILE* err) const;
};
