// A scene as the values of a JSON scene file (docs/scene-format.md): what LoadSceneText reads
// back into the same scene.
//
// Every setting and every parameter of every texture and material is given, so that two
// descriptions of one scene at two moments differ exactly where the scene changed. Floats are
// written in the fewest digits that read back as the same float. Pictures' paths (parameters
// marked P_FILENAME) are written as stored_paths.h says, from the folder the file goes to. A
// sub-texture that the scene holds under no name (one a texture button made) is added to the
// textures under its holder's name and the parameter's, made unique.
#pragma once

#include <string>

#include "exit_code.h"
#include "json_values.h"

class ClassDirectory;
struct Scene;

// False with *failure set (exit 1) when the scene holds an object whose class no loaded module
// offers: a JSON file could only name it, not describe it.
[[nodiscard]] bool DescribeScene(Scene& scene, const ClassDirectory& classes,
                                 const std::string& folder, Json* description, Failure* failure);
