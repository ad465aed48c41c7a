#include "open_scene.h"

#include <windows.h>

#include <new>

#include "chunk_format.h"
#include "file_system.h"
#include "host_paths.h"
#include "json_reader.h"
#include "utf8.h"
#include "windows_error.h"

namespace {

// What keeps `path` from being read as a scene file before it is opened, or the empty string.
std::string OpeningProblem(const std::string& path) {
  DWORD attributes = PathAttributes(path);
  std::string why;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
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
  missing->clear();
  *error = OpeningProblem(path);
  if (!error->empty()) return false;
  char magic[sizeof kSceneMagic] = {};
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return *error = path + ": cannot read the scene file: " + WindowsErrorText(GetLastError()),
           false;
  DWORD got = 0;
  bool read = ReadFile(file, magic, sizeof magic, &got, nullptr) != 0;
  CloseHandle(file);
  if (!read) return *error = path + ": cannot read the scene file", false;
  if (HasSceneMagic(magic, got))
    return LoadSceneStream(path, classes, scene, missing, error);
  return LoadSceneFile(path, classes, scene, error);
}

bool OpenedScene::Open(const std::string& path, FILE* err, Failure* failure) {
  if (!loader.LoadFolder(PluginFolder(), failure)) return false;
  for (const PluginLoader::Refusal& r : loader.Refusals())
    std::fprintf(err, "host: plug-in %s refused: %s\n", r.path.c_str(), r.reason.c_str());
  std::string error;
  try {
    if (!OpenSceneFile(path, directory, &scene, &missing, &error))
      return Fail(failure, ExitCode::kInputWrong, error);
  } catch (const std::bad_alloc&) {
    return Fail(failure, ExitCode::kEnvironmentFailed,
                path + ": out of memory reading the scene: its objects do not fit the 4 GB of "
                       "the 32-bit host; the image size has nothing to do with it");
  }
  return true;
}

void OpenedScene::WarnOfMissingClasses(FILE* err) const {
  for (const MissingClass& m : missing)
    std::fprintf(err, "host: class %s (%s) is not loaded: %d %s\n",
                 ClassIdText(m.id).c_str(), SuperClassName(m.superClass, "object"), m.objects,
                 m.objects == 1 ? "object kept as it was" : "objects kept as they were");
}
