// Writing a scene as a binary scene file (binary_format.h): the reference
// graph from the scene's root, every object once with its own data and its
// references by index, then the scene's names and plain values.
//
// The file is streamed, as it is made, under a temporary name that replaces `path`
// only when everything succeeded: a failed save, whatever the reason (an object's
// Save, the stream's misuse, the disk, the folder), leaves the previous file
// untouched and no temporary file, and says why in *failure: an object that cannot
// be written is wrong input, a file that cannot be, a failed environment.
#pragma once

#include <string>
#include <vector>

#include "exit_code.h"

struct Scene;

[[nodiscard]] bool SaveSceneStream(Scene& scene, const std::string& path, Failure* failure);

// The same into memory, for tests and benchmarks: the file's bytes in *bytes. Pictures' paths
// under `sceneFolder` are stored relative to it (stored_paths.h); without one, as they are.
[[nodiscard]] bool WriteSceneStream(Scene& scene, std::vector<char>* bytes, Failure* failure,
                                    const std::string& sceneFolder = std::string());
