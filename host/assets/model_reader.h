// Reading a model file into a Model: glTF 2.0 (.gltf with its buffers, .glb) and OBJ with its MTL,
// chosen by the file's extension. docs/assets.md says what is read and what is passed over.
#pragma once

#include <cstddef>
#include <string>

#include "exit_code.h"
#include "model.h"

// Reads `path` whole, or nothing: on any fault *model is left empty and *failure says what and
// where ("robot.glb: /accessors/3/count: ..." or "crate.obj: line 12: ..."), exit 1. A model whose
// reading would take more than `memoryBudget` bytes at its peak is refused from its counts before
// anything large is allocated, exit 4. Pictures are not decoded: a material names its file, or an
// embedded picture whose bytes are in model->pictures.
[[nodiscard]] bool ReadModel(const std::string& path, size_t memoryBudget, Model* model,
                             Failure* failure);
