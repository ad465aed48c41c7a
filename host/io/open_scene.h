// Opening a scene file of either kind: a binary scene file is known by its magic,
// anything else is read as a JSON scene file.
#pragma once

#include <string>
#include <vector>

#include "scene_reader.h"

class ClassDirectory;
struct Scene;

// Reads the scene at `path` into the empty `scene`; the classes of a binary file that no
// loaded module offers go to *missing (always empty for a JSON file). False with *error set
// as the two loaders set it; the scene is then only fit to be destroyed.
bool OpenSceneFile(const std::string& path, const ClassDirectory& classes, Scene* scene,
                   std::vector<MissingClass>* missing, std::string* error);
