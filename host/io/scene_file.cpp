/*
 * Ties a scene to the file it came from, so that saving to the same path keeps its format and, for
 * JSON, starts from its text. Adopt records the path, format, text and described values. Save
 * gives the kept text with the old and new values to EditJsonText, and replaces the record only
 * once the write has succeeded. Adopt must come before a JSON Save, which dereferences classes_.
 */
#include "scene_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "atomic_file.h"
#include "chunk_format.h"
#include "host_paths.h"
#include "json_text.h"
#include "scene.h"
#include "scene_json.h"
#include "scene_writer.h"

namespace {

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  text->assign(std::istreambuf_iterator<char>(in), {});
  // A file that does not open sets failbit without eofbit and gives false; an empty file gives
  // true and an empty text.
  return in || in.eof();
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::string why;
  bool ok = WriteAtomically(
      path,
      [&](const std::string& temporary) {
        FILE* f = std::fopen(temporary.c_str(), "wb");
        if (!f) return why = "cannot create " + temporary + ": " + std::strerror(errno), false;
        bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        bool flushed = std::fflush(f) == 0;
        bool closed = std::fclose(f) == 0;
        // The results are tested only after fclose, so f is closed on failure too; buffered bytes
        // may fail as late as the flush or close.
        if (!written || !flushed || !closed)
          return why = "cannot write " + std::to_string(text.size()) + " bytes (disk full?)",
                 false;
        return true;
      },
      error);
  if (!ok && !why.empty()) *error = path + ": not saved: " + why;
  return ok;
}

}  // namespace

bool IsJsonPath(const std::string& path) {
  return path.size() >= 5 && lstrcmpiA(path.c_str() + path.size() - 5, ".json") == 0;
}

bool SceneFile::Adopt(const std::string& path, Scene& scene, const ClassDirectory& classes,
                      std::string* error) {
  classes_ = &classes;
  path_ = path;
  std::string text;
  if (!ReadText(path, &text)) return *error = path + ": cannot read the scene file", false;
  // The content decides the format here, not the extension.
  json_ = !HasSceneMagic(text.data(), text.size());
  hasText_ = json_;
  if (!json_) return true;
  text_ = std::move(text);
  if (!DescribeScene(scene, classes, FolderOf(path), &values_, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool SceneFile::Save(Scene& scene, const std::string& path, std::string* error) {
  bool json = path == path_ ? json_ : IsJsonPath(path);
  if (!json) {
    if (!SaveSceneStream(scene, path, error)) return false;
    path_ = path;
    // text_ and values_ stay behind as a matching pair, so a later JSON save can still edit that
    // text.
    json_ = false;
    return true;
  }
  Json values;
  if (!DescribeScene(scene, *classes_, FolderOf(path), &values, error)) {
    *error = path + ": not saved: " + *error;
    return false;
  }
  std::string text = hasText_ ? EditJsonText(text_, values_, values) : JsonFileText(values);
  if (!WriteText(path, text, error)) return false;
  path_ = path;
  json_ = true;
  hasText_ = true;
  text_ = std::move(text);
  values_ = std::move(values);
  return true;
}
