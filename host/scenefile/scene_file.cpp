/*
 * Reads a scene file in whichever format its first bytes show, and saves it again in a format
 * chosen by path. Read opens the bytes, picks the format, has it fill the scene, closes the file
 * and then loads the models and gathers warnings about missing picture tiles. What Read leaves
 * behind (the path, the format, the class directory and any kept JSON text) is what Save works
 * from, so Read comes first.
 */
#include "scene_file.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <set>

#include "file_bytes.h"
#include "file_system.h"
#include "for_each_param.h"
#include "image_file.h"
#include "scene.h"
#include "scene_element.h"
#include "scene_models.h"
#include "windows_error.h"

namespace {

// Why the file at `path` could not be read, after the system's `code` for the failed read.
std::string ReadingProblem(const std::string& path, DWORD code) {
  // The attributes are asked for after the failed read to tell a missing path and a folder from
  // other causes; for those the read's own code is worded.
  DWORD attributes = PathAttributes(path);
  std::string why;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD missing = GetLastError();
    why = missing == ERROR_FILE_NOT_FOUND || missing == ERROR_PATH_NOT_FOUND
              ? "it does not exist"
              : WindowsErrorText(missing);
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    why = "it is a folder";
  } else {
    why = WindowsErrorText(code);
  }
  return path + ": cannot read the scene file: " + why;
}

// The UDIM pictures of the scene that lack tiles within the span of theirs, a line each, each
// picture once however many textures name it.
void WarnOfMissingTiles(Scene& scene, const std::string& scenePath,
                        std::vector<std::string>* warnings) {
  std::set<ReferenceMaker*> seen;
  std::set<std::string> named;
  std::vector<ReferenceMaker*> next = {&scene.Root()};
  while (!next.empty()) {
    ReferenceMaker* maker = next.back();
    next.pop_back();
    // References can share targets or form loops; a maker seen before is passed over, so the walk
    // ends.
    if (!seen.insert(maker).second) continue;
    for (int i = 0; i < maker->NumRefs(); ++i)
      if (ReferenceTarget* target = maker->GetReference(i)) next.push_back(target);
    ForEachParam(maker, [&](IParamBlock2* block, const ParamDef& def) {
      // Picture paths alone count: other texts and the names of model files are skipped.
      if (def.type != TYPE_STRING || !(def.flags & P_FILENAME) ||
          IsModelFileParam(block->GetDesc(), def.id))
        return;
      CStr text;
      Interval valid = FOREVER;
      block->GetValue(def.id, 0, text, valid);
      if (!named.insert(text.data()).second) return;
      std::string warning = UdimTilesWarning(text.data());
      if (!warning.empty()) warnings->push_back(scenePath + ": " + warning);
    });
  }
}

}  // namespace

bool SceneFile::Read(const std::string& path, const ClassDirectory& classes, Scene* scene,
                     std::vector<MissingClass>* missing, SceneUse use, Failure* failure) {
  // Kept as a pointer for Save, so the directory must still be alive then.
  classes_ = &classes;
  try {
    path_ = path;
    kept_ = KeptText();
    warnings_.clear();
    missing->clear();
    FileBytes bytes;
    DWORD code = 0;
    if (!bytes.Open(path, &code)) {
      if (code == ERROR_FILE_TOO_LARGE)
        return Fail(failure, ExitCode::kEnvironmentFailed,
                    path + ": the file is of 4 GB or more, which the 32-bit host cannot count");
      return Fail(failure, ExitCode::kInputWrong, ReadingProblem(path, code));
    }
    // A file shorter than the head is judged by the bytes it has.
    size_t headSize = std::min(bytes.Size(), kFormatHeadBytes);
    const char* head = bytes.At(0, headSize);
    if (!head)
      return Fail(failure, ExitCode::kEnvironmentFailed,
                  path + ": the file's bytes could not be read: " + bytes.Problem());
    // Set before the models are read, because IsJson() below compares this pointer.
    format_ = &FormatOfBytes(head, headSize);
    KeptText* kept = use == SceneUse::kWriteBack ? &kept_ : nullptr;
    if (!format_->read(&bytes, path, classes, scene, missing, kept, failure)) return false;
    bytes.Close();  // the scene holds all it needs: the file may be replaced
    if (!ReadSceneModels(scene, path, IsJson(), classes, &warnings_, failure)) return false;
    WarnOfMissingTiles(*scene, path, &warnings_);
  } catch (const std::bad_alloc&) {
    return Fail(failure, ExitCode::kEnvironmentFailed,
                path +
                    ": out of memory reading the scene: its objects do not fit the 4 GB of "
                    "the 32-bit host; the image size has nothing to do with it");
  }
  return true;
}

bool SceneFile::Save(Scene& scene, const std::string& path, Failure* failure) {
  // The file's own path keeps the format it was read in, whatever its ending: a binary file named
  // a.json stays binary when saved as a.json, and becomes JSON when saved as b.json.
  const SceneFormat& format = path == path_ ? *format_ : FormatForName(path);
  if (!format.write(scene, path, *classes_, &kept_, failure)) return false;
  // Changed after a successful write, so a failed save leaves the scene tied to its former file.
  path_ = path;
  format_ = &format;
  return true;
}
