// Paths of the files a scene uses (its textures' pictures, and its models), as scene files of
// either format store them: relative to the scene file's folder, with forward slashes and `../`
// where the file lies outside that folder, when the two are on the same drive (or the same share
// of a server); whole otherwise. A scene moved or copied together with its files still finds
// them, and a file beside the scene's folder is stored by a path that leads to it.
#pragma once

#include <string>

// A picture embedded in a model file is named by the model's path, '#' and the image's JSON
// pointer ("models/robot.glb#/images/2", docs/assets.md): the model's path is stored as any
// path is, the pointer as it is. SplitEmbeddedName gives the two parts of such a name; false
// for a name without "#/".
bool SplitEmbeddedName(const std::string& name, std::string* file, std::string* pointer);

// `path` as it is stored in a scene file kept in `sceneFolder`. Both are taken as the system
// resolves them; an empty sceneFolder keeps every path as it is.
std::string StoredFilePath(const std::string& path, const std::string& sceneFolder);

// A stored path as the full path of the file it names now: a relative one from `sceneFolder`.
// An empty path or sceneFolder keeps it as it is.
std::string ResolvedFilePath(const std::string& stored, const std::string& sceneFolder);

// The absolute folder of the scene file `scenePath`.
std::string SceneFolderOf(const std::string& scenePath);
