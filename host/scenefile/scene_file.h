// The file a scene was read from, as commands and the editor read it and write it back.
//
// The file is read from disk once, and its format (scene_format.h) decided once, from its bytes.
// It is saved in that format under its own name, and under another name in the format the name
// calls for. For a JSON file read to be written back, its text and what it then held are kept,
// so that a JSON save rewrites only the values that changed since (json_text.h): saving an
// unedited scene gives the same bytes, and saving into another folder rewrites the relative
// paths of its pictures. Every file appears whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "binary_reader.h"
#include "exit_code.h"
#include "scene_format.h"

class ClassDirectory;
struct Scene;

// What a command does with the scene it reads: only reads it, or may write it back, for which
// a JSON file's text is kept.
enum class SceneUse { kRead, kWriteBack };

class SceneFile {
 public:
  // Reads the file at `path` into the empty `scene`, the classes of a binary file that no loaded
  // module offers in *missing. False with *failure set when the file cannot be read (a folder,
  // a path that does not exist), is wrong, or its objects do not fit in memory; the scene is
  // then only fit to be destroyed.
  [[nodiscard]] bool Read(const std::string& path, const ClassDirectory& classes, Scene* scene,
            std::vector<MissingClass>* missing, SceneUse use, Failure* failure);

  // Writes the scene to `path`; the file is then this scene's file. False with *failure set
  // ("path: not saved: why"), the file at `path` as it was.
  [[nodiscard]] bool Save(Scene& scene, const std::string& path, Failure* failure);

  const std::string& Path() const { return path_; }
  // What the readers of its models passed over (scene_models.h), and the UDIM tiles missing
  // among those of its pictures (image_file.h), a line each.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  const SceneFormat& Format() const { return *format_; }
  bool IsJson() const { return format_ == &FormatForName(".json"); }

 private:
  const ClassDirectory* classes_ = nullptr;
  std::string path_;
  const SceneFormat* format_ = &FormatForName(".json");
  KeptText kept_;
  std::vector<std::string> warnings_;
};
