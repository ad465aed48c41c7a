// JSON scene files, as docs/scene-format.md describes, read into a Scene.
//
// Textures and materials are made by class name through the class directory and their
// parameters set by internal name through their blocks, whose refusals are passed on. Every
// error names the file and the place in it: line and column for a syntax error, the JSON path
// (a JSON pointer such as /textures/spots/params/size) otherwise, then what was found and what
// was expected. The first error ends the reading.
#pragma once

#include <string>

#include "exit_code.h"
#include "param_id.h"

class ClassDirectory;
struct Scene;

// Where a scene file keeps each of the scene's settings (scene_element.h): under `group` of the
// top level ("image", "frames"), or at the top level itself when group is null. The camera,
// lights, shapes and effects keep theirs under their descriptions' own names.
struct SettingKey {
  const char* group;
  const char* key;
  ParamID id;
};
extern const SettingKey kSettingKeys[7];

// Reads a scene file's JSON text into the empty `scene`; `path` names the file in messages and
// its folder is where stored relative paths start (stored_paths.h). False with *failure set
// (scene_read_error.h) when the text is wrong; the scene is then half filled and is only fit to
// be destroyed.
[[nodiscard]] bool LoadSceneText(const std::string& text, const std::string& path,
                                 const ClassDirectory& classes, Scene* scene, Failure* failure);
