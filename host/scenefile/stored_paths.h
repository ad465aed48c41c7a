// Paths of the files a binary scene uses (its textures' pictures), as the file stores them:
// relative to the scene file's folder when they lie under it, so that a scene moved or copied
// with its pictures still finds them, and absolute otherwise.
#pragma once

#include <string>

// `path` (absolute) as it is stored: below `sceneFolder` the rest of it with forward slashes,
// else `path` unchanged. An empty sceneFolder keeps every path as it is.
std::string StoredFilePath(const std::string& path, const std::string& sceneFolder);

// A stored path as the absolute path of the file it names now.
std::string ResolvedFilePath(const std::string& stored, const std::string& sceneFolder);

// The absolute folder of the scene file `scenePath`.
std::string SceneFolderOf(const std::string& scenePath);
