#include "stored_paths.h"

#include <cctype>

#include "file_system.h"
#include "host_paths.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Windows names ignore case, and either separator will do.
bool SameCharacter(char a, char b) {
  if (IsSeparator(a) && IsSeparator(b)) return true;
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

std::string StoredFilePath(const std::string& path, const std::string& sceneFolder) {
  if (sceneFolder.empty() || path.size() <= sceneFolder.size() + 1) return path;
  for (size_t i = 0; i < sceneFolder.size(); ++i)
    if (!SameCharacter(path[i], sceneFolder[i])) return path;
  size_t rest = sceneFolder.size();
  if (IsSeparator(sceneFolder.back())) {
    --rest;
  } else if (!IsSeparator(path[rest])) {
    return path;  // a sibling whose name begins with the folder's
  }
  std::string relative = path.substr(rest + 1);
  for (char& c : relative)
    if (c == '\\') c = '/';
  return relative;
}

std::string ResolvedFilePath(const std::string& stored, const std::string& sceneFolder) {
  if (stored.empty() || sceneFolder.empty() || IsAbsolutePath(stored)) return stored;
  return FullPath(JoinPath(sceneFolder, stored));
}

std::string SceneFolderOf(const std::string& scenePath) {
  return FolderOf(FullPath(scenePath));
}
