// glTF 2.0 files into a Model: ReadModel's part for .gltf and .glb.
#pragma once

#include <cstddef>
#include <string>

#include "exit_code.h"
#include "model.h"

// As ReadModel; `glb` for the binary container.
[[nodiscard]] bool ReadGltf(const std::string& path, bool glb, size_t memoryBudget, Model* model,
                            Failure* failure);
