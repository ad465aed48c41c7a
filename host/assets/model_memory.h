// What reading a model costs in memory, worked out from its counts before anything large is
// allocated, and the error for a model that does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "exit_code.h"

// The most a model may take when it is all a render holds: the render's whole budget (the host
// is a 32-bit process, see host/render/frame_memory.h). A render passes what its frames leave.
constexpr size_t kModelMemory = size_t(2944) << 20;

// The bytes a mesh holds once read: a position, a normal and (with UVs) a UV a vertex, and three
// indices a triangle.
uint64_t MeshBytes(uint64_t vertices, uint64_t triangles, bool uvs);
// The bytes a welding table holds while a mesh's vertices are merged, for that many corners.
uint64_t WeldingBytes(uint64_t corners);

// Sets *failure (exit 4) for a model whose reading takes `bytes` with `triangles` triangles: its
// size and what fits, e.g. "robot.glb: reading it takes 3.10 GB at its peak for 90000000
// triangles; a model may take 2.88 GB here, about 80000000 of its triangles".
bool FailTooLarge(Failure* failure, const std::string& file, uint64_t bytes, uint64_t triangles,
                  size_t budget);
