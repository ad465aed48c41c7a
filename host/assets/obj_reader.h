// OBJ files with their MTL into a Model: ReadModel's part for .obj.
#pragma once

#include <cstddef>
#include <string>

#include "exit_code.h"
#include "model.h"

// As ReadModel.
[[nodiscard]] bool ReadObj(const std::string& path, size_t memoryBudget, Model* model,
                           Failure* failure);
