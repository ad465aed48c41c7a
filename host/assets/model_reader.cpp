/*
 * Picks the reader by the path's extension, compared in lower case, and empties *model first so
 * that even a refused path leaves nothing of an earlier read.
 */
#include "model_reader.h"

#include <cctype>

#include "gltf_reader.h"
#include "obj_reader.h"

static std::string LowerExtension(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t separator = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: in "models.v2/crate" the dot is at 6 and
  // the separator at 9, so there is no extension.
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool ReadModel(const std::string& path, size_t memoryBudget, Model* model, Failure* failure) {
  *model = Model();
  std::string extension = LowerExtension(path);
  if (extension == "gltf" || extension == "glb")
    return ReadGltf(path, extension == "glb", memoryBudget, model, failure);
  if (extension == "obj") return ReadObj(path, memoryBudget, model, failure);
  return Fail(failure, ExitCode::kInputWrong,
              path + ": not a model file the host reads (.gltf, .glb or .obj)");
}
