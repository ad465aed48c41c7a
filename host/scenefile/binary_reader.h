// Reading a binary scene file (binary_format.h) into a Scene.
//
// Objects are made by their class ID through the class directory (a parameter
// block from the description that its record names), read by their own Load,
// and then given their references; the scene's names and elements follow (a file of version 1
// holds plain values in their place, read by binary_reader_v1.h). Once the whole file is read and
// checked, the objects' post-load callbacks are called (post_load_callback.h).
// An object whose class no loaded module offers is kept as a stand-in
// (missing_object.h) and reported in *missing.
//
// Every fault ends the reading with one Failure (scene_read_error.h) whose message names the
// file, the byte offset and the chunk: a truncated file, a chunk longer than its parent, a
// wrong magic or a newer format, an index that names nothing, a reference the
// graph refuses (one that would close a loop), a value out of range. What the
// load built is then freed, except what the scene already holds, which goes with
// the scene; the scene is then only fit to be destroyed. Running out of memory is the
// environment's failure (exit 4), at the byte it was met.
#pragma once

#include <string>
#include <vector>

#include "class_id.h"
#include "exit_code.h"

class ClassDirectory;
class FileBytes;
struct Scene;

struct MissingClass {
  Class_ID id;
  SClass_ID superClass;
  int objects;  // how many objects of the file are of this class
};

// Reads the file's bytes, mapped or in memory (file_bytes.h), into the empty `scene`; `path` names
// the file in messages, and its folder is where stored relative paths start. The bytes are read
// in order, each once, but for the content of an object kept as it is.
[[nodiscard]] bool ReadSceneStream(FileBytes* bytes, const std::string& path,
                                   const ClassDirectory& classes, Scene* scene,
                                   std::vector<MissingClass>* missing, Failure* failure);
[[nodiscard]] bool ReadSceneStream(const std::vector<char>& bytes, const std::string& path,
                                   const ClassDirectory& classes, Scene* scene,
                                   std::vector<MissingClass>* missing, Failure* failure);
