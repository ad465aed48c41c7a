// The model files that a scene's mesh shapes name: read once each when the scene is read, and
// placed whenever the scene caches its mesh objects (Scene::placeModels).
#pragma once

#include <string>
#include <vector>

#include "exit_code.h"

class ClassDirectory;
struct Scene;

// Reads the model of every mesh shape of `scene`, read from `scenePath`, and sets the scene to
// place them. Each asset material that no scene material of its name replaces is shaded with a
// Standard made from it (of `classes`): its base colour the diffuse, its picture a Bitmap. A fault of a model names the scene file, the object ("/objects/2" in a JSON file,
// "shape 2" in a binary one, counted among its shapes) and the model's own error, with its exit: 1 for a damaged or
// missing model, 4 for models that do not fit the memory of a render together.
// What a model's reader passed over is put in *warnings, a line each, placed as its faults are
// ("scene.json: /objects/2: robot.glb: skins passed over (1)").
[[nodiscard]] bool ReadSceneModels(Scene* scene, const std::string& scenePath, bool json,
                     const ClassDirectory& classes, std::vector<std::string>* warnings,
                     Failure* failure);
