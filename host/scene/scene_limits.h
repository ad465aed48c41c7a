// Limits that both scene readers hold a file to, beyond the ranges of single values.
#pragma once

#include <cstddef>

// The longest chain of materials and textures, each the sub-texture of the one before: the
// modules evaluate, update and save a chain by recursion, so a chain of 50,000 would overflow the
// stack; a real scene's chains are a few deep.
constexpr size_t kMaxTextureDepth = 100;
