// `--texture-memory MB`, the texture cache's budget, as every command that renders pictures
// takes it (host render, host edit), and what the scene holds beside it for the memory check.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct Scene;

// The bytes of `value`, a whole number of megabytes from 4 to what a render may take in all
// (kRenderMemory); false with *error, which names the option, otherwise.
bool ParseTextureMemory(const std::string& value, size_t* bytes, std::string* error);

// What the scene holds for the memory check, once it has opened: what opening it took since
// `committedBefore` (CommittedBytes), but its meshes' arrays and the tiles its pictures put in
// the texture cache, which the check counts on their own.
size_t SceneHeldBytes(const Scene& scene, size_t committedBefore);

// Writes to `to` a warning for each picture the texture cache noted, since the last call, as
// decoded whole with tiles of more than half the budget (BitmapManager::TakeWholePictures).
void WarnOfWholePictures(FILE* to);
