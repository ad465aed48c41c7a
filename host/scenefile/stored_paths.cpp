/*
 * Turns a file's path into one relative to the scene's folder, and back. Storing makes both paths
 * full, cuts them into parts and replaces the shared leading ones; resolving joins a relative path
 * to the folder. Both first split off an embedded picture's pointer and call themselves on the
 * model's path alone.
 */
#include "stored_paths.h"

#include <windows.h>

#include <vector>

#include "file_system.h"
#include "host_paths.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (IsSeparator(c)) {
      // Empty parts are dropped, so the two leading separators of a share add none and its server
      // is part 0.
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Windows names ignore case.
bool SamePart(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// How many of a full path's first parts name its drive: the letter, or a server and its share,
// above which no relative path leads.
size_t RootParts(const std::string& fullPath) {
  return fullPath.size() > 1 && IsSeparator(fullPath[0]) && IsSeparator(fullPath[1]) ? 2 : 1;
}

}  // namespace

bool SplitEmbeddedName(const std::string& name, std::string* file, std::string* pointer) {
  size_t hash = name.find("#/");
  // The pointer keeps its slash: "a.glb#/images/2" gives "a.glb" and "/images/2", and callers put
  // back only the '#'.
  if (hash == std::string::npos || hash == 0) return false;
  *file = name.substr(0, hash);
  *pointer = name.substr(hash + 1);
  return true;
}

std::string StoredFilePath(const std::string& path, const std::string& sceneFolder) {
  if (sceneFolder.empty() || path.empty()) return path;
  std::string file, pointer;
  if (SplitEmbeddedName(path, &file, &pointer))
    return StoredFilePath(file, sceneFolder) + "#" + pointer;
  std::string fullPath = FullPath(path), fullFolder = FullPath(sceneFolder);
  std::vector<std::string> to = PathParts(fullPath), from = PathParts(fullFolder);
  size_t root = RootParts(fullPath);
  if (RootParts(fullFolder) != root || to.size() <= root || from.size() < root) return path;
  for (size_t i = 0; i < root; ++i)
    if (!SamePart(to[i], from[i])) return path;
  // The file's own name is never matched, so the result cannot be empty. "C:\\a\\b\\x.png" seen
  // from "C:\\a\\c" shares two parts, leaving one "../" and then "b/x.png".
  size_t common = root;
  while (common < to.size() - 1 && common < from.size() && SamePart(to[common], from[common]))
    ++common;
  std::string relative;
  for (size_t i = common; i < from.size(); ++i) relative += "../";
  for (size_t i = common; i < to.size(); ++i) relative += to[i] + (i + 1 < to.size() ? "/" : "");
  return relative;
}

std::string ResolvedFilePath(const std::string& stored, const std::string& sceneFolder) {
  if (stored.empty() || sceneFolder.empty()) return stored;
  std::string file, pointer;
  if (SplitEmbeddedName(stored, &file, &pointer))
    return ResolvedFilePath(file, sceneFolder) + "#" + pointer;
  return FullPath(IsAbsolutePath(stored) ? stored : JoinPath(sceneFolder, stored));
}

std::string SceneFolderOf(const std::string& scenePath) { return FolderOf(FullPath(scenePath)); }
