// The file a scene was opened from, as the editor and `host save` write it back.
//
// A JSON file is written as JSON, a binary one as binary; another path is JSON when it ends in
// .json, binary otherwise. For a JSON file the text it had and what it then held are kept, so
// that a JSON save rewrites only the values that changed since (json_text.h): saving an
// unedited scene gives the same bytes, and saving into another folder rewrites the relative
// image paths. Every file appears whole or not at all.
#pragma once

#include <string>

#include "exit_code.h"
#include "json_values.h"

class ClassDirectory;
struct Scene;

class SceneFile {
 public:
  // Takes note of the file at `path` that `scene` was just read from. False with *failure set
  // when its text cannot be read again.
  bool Adopt(const std::string& path, Scene& scene, const ClassDirectory& classes,
             Failure* failure);

  // Writes the scene to `path`; the file is then this scene's file. False with *failure set
  // ("path: not saved: why"), the file at `path` as it was.
  bool Save(Scene& scene, const std::string& path, Failure* failure);

  const std::string& Path() const { return path_; }
  bool IsJson() const { return json_; }

 private:
  const ClassDirectory* classes_ = nullptr;
  std::string path_;
  bool json_ = false;
  // The latest JSON text known for the scene and what it held, relative to its folder.
  bool hasText_ = false;
  std::string text_;
  Json values_;
};

// True when `path` ends in .json, in any case.
bool IsJsonPath(const std::string& path);
