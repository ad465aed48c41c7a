#include "scene_file.h"

#include <windows.h>

#include "chunk_format.h"
#include "file_system.h"
#include "host_paths.h"
#include "json_text.h"
#include "output_file.h"
#include "scene.h"
#include "json_writer.h"
#include "binary_writer.h"

namespace {

bool ReadText(const std::string& path, std::string* text) {
  DWORD code = 0;
  return ReadWholeFile(path, text, &code);
}

}  // namespace

bool IsJsonPath(const std::string& path) {
  return path.size() >= 5 && lstrcmpiA(path.c_str() + path.size() - 5, ".json") == 0;
}

bool SceneFile::Adopt(const std::string& path, Scene& scene, const ClassDirectory& classes,
                      Failure* failure) {
  classes_ = &classes;
  path_ = path;
  std::string text;
  if (!ReadText(path, &text))
    return Fail(failure, ExitCode::kInputWrong, path + ": cannot read the scene file");
  json_ = !HasSceneMagic(text.data(), text.size());
  hasText_ = json_;
  if (!json_) return true;
  text_ = std::move(text);
  std::string error;
  if (!DescribeScene(scene, classes, FolderOf(path), &values_, &error))
    return Fail(failure, ExitCode::kInputWrong, path + ": " + error);
  return true;
}

bool SceneFile::Save(Scene& scene, const std::string& path, Failure* failure) {
  bool json = path == path_ ? json_ : IsJsonPath(path);
  if (!json) {
    if (!SaveSceneStream(scene, path, failure)) return false;
    path_ = path;
    json_ = false;
    return true;
  }
  Json values;
  std::string error;
  if (!DescribeScene(scene, *classes_, FolderOf(path), &values, &error))
    return Fail(failure, ExitCode::kInputWrong, path + ": not saved: " + error);
  std::string text = hasText_ ? EditJsonText(text_, values_, values) : JsonFileText(values);
  if (!WriteWholeFile(path, text.data(), text.size(), failure)) return false;
  path_ = path;
  json_ = true;
  hasText_ = true;
  text_ = std::move(text);
  values_ = std::move(values);
  return true;
}
