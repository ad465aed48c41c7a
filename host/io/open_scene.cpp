/*
 * Rules out a missing path or a folder first, for a clearer message than a failed open gives, then
 * lets the file's first bytes choose between the two loaders.
 */
#include "open_scene.h"

#include <windows.h>

#include <fstream>

#include "chunk_format.h"
#include "scene_loader.h"
#include "windows_error.h"

namespace {

// What keeps `path` from being read as a scene file before it is opened, or the empty string.
std::string OpeningProblem(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  std::string why;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Read straight after the failed call, before another call can replace the code.
    DWORD code = GetLastError();
    why = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? "it does not exist"
                                                                       : WindowsErrorText(code);
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    why = "it is a folder";
  }
  return why.empty() ? why : path + ": cannot read the scene file: " + why;
}

}  // namespace

bool OpenSceneFile(const std::string& path, const ClassDirectory& classes, Scene* scene,
                   std::vector<MissingClass>* missing, std::string* error) {
  // Cleared before any return, since the JSON loader is not given this list.
  missing->clear();
  *error = OpeningProblem(path);
  if (!error->empty()) return false;
  char magic[sizeof kSceneMagic] = {};
  std::ifstream in(path, std::ios::binary);
  // Attributes can be readable where the contents are not, as with a file locked by another
  // process.
  if (!in) return *error = path + ": cannot read the scene file", false;
  // A file shorter than the magic ends the read early, so the count actually read goes to the
  // check.
  in.read(magic, sizeof magic);
  if (HasSceneMagic(magic, static_cast<size_t>(in.gcount())))
    return LoadSceneStream(path, classes, scene, missing, error);
  return LoadSceneFile(path, classes, scene, error);
}
