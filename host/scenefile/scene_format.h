// The formats of scene files, in one table: each knows its files by their bytes, reads them into
// a scene and writes a scene as one. A file's format is decided once, from its bytes when it is
// read, or from its name when a scene is saved under a new one.
#pragma once

#include <string>
#include <vector>

#include "binary_reader.h"
#include "exit_code.h"
#include "file_bytes.h"
#include "json_values.h"

class ClassDirectory;
struct Scene;

// What a JSON scene file's text held when it was read or last written: the text, and what it
// meant as the JSON writer describes a scene (relative to the file's folder), so that a save
// rewrites only the values changed since (json_text.h). Nothing for a binary file.
struct KeptText {
  bool held = false;
  std::string text;
  Json values;
};

struct SceneFormat {
  const char* name;  // as messages say it: "JSON", "binary"
  // The ending of a name that calls for this format when a scene is saved under it (in any
  // case), or null for the format of every other name.
  const char* extension;

  // True when a file whose first bytes are `head` (`size` of them, or all of a smaller file) is
  // of this format.
  bool (*recognises)(const char* head, size_t size);

  // Reads the bytes of the file at `path` into the empty `scene`: the classes that no loaded
  // module offers in *missing, and for a JSON file its text in *kept unless kept is null. False
  // with *failure set ("path: place: what", scene_read_error.h) when the file is wrong or its
  // objects do not fit; the scene is then only fit to be destroyed.
  bool (*read)(FileBytes* bytes, const std::string& path, const ClassDirectory& classes,
               Scene* scene, std::vector<MissingClass>* missing, KeptText* kept, Failure* failure);

  // Writes the scene as the file `path`, whole or not at all; a JSON file brings *kept up to
  // date with what it now holds. False with *failure set ("path: not saved: why").
  bool (*write)(Scene& scene, const std::string& path, const ClassDirectory& classes,
                KeptText* kept, Failure* failure);
};

// How many first bytes of a file decide its format.
constexpr size_t kFormatHeadBytes = 64;

// The format of a file by its first bytes: binary by its magic, else JSON, whose reader says
// what is wrong with a text that is not a scene.
const SceneFormat& FormatOfBytes(const char* head, size_t size);

// The format that a scene saved as `path` takes: JSON for a name ending in .json, else binary.
const SceneFormat& FormatForName(const std::string& path);
