// The memory model of a render: the bytes a frame holds from its render to its last file, part
// by part, and what a render of many frames holds at its peak. The check before rendering
// applies it, and docs/scene-format.md shows its parts and the sizes it lets through (a test
// compares the two). A buffer added to a frame is added here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gbuffer.h"

struct FrameShape {
  int width = 0, height = 0, samples = 1;
  GBufferLayout layout;
};

struct FramePart {
  const char* what;    // "beauty image (linear RGBA floats)"
  size_t perPixel;     // bytes each pixel
  size_t perSample;    // bytes each sample of each pixel
};

// The parts of one frame in flight, for that G-buffer layout and samples a pixel.
std::vector<FramePart> FrameParts(const GBufferLayout& layout, int samples);

// The bytes one frame of that shape holds at its peak: every part, for every pixel and sample;
// SIZE_MAX for a frame larger than a size_t counts.
size_t FrameBytes(const FrameShape& shape);

// What a render may take in all: a 32-bit host linked large-address-aware has 4 GB of address
// space; the program, its modules, a scene of up to kSceneAllowance and the gaps between blocks
// take the rest. Measured
// with the demo's shapes and shape mattes of 6 ranks: 4096 x 4096 pixels of 4 samples (2944 MB
// by this model) rendered, 3600 x 3600 of 6 samples (2868 MB) too, 3700 x 3700 (3029 MB) ran out.
constexpr size_t kRenderMemory = size_t(2944) << 20;

// What the scene may hold within the rest that kRenderMemory leaves: the demo, with which the
// budget was measured, took 15 MB as its modules loaded and it was read.
constexpr size_t kSceneAllowance = size_t(64) << 20;

// What the render leaves of kRenderMemory, 0 when it does not fit. The scene's meshes are held
// once for the whole render, beside its frames: meshBytes is what SceneMeshBytes gives; and so
// is the texture cache, which holds at most textureBytes of tiles (its budget). The scene itself
// is held beside them: sceneBytes is what reading it took (committed_memory.h: its objects, and
// what the readers left in the heaps), less its meshes' arrays and the tiles the cache took,
// which count above; what of it passes kSceneAllowance counts against the budget.
size_t RenderSpareBytes(const FrameShape& shape, int framesInFlight, size_t sheetBytes,
                        size_t meshBytes, size_t textureBytes, size_t sceneBytes = 0);

// Empty when the render fits kRenderMemory; else what does not fit and what to change, e.g.
// "4096 x 4096 pixels with shape mattes of 6 ranks take 3.62 GB a frame; a render has 2.88 GB".
std::string RenderMemoryProblem(const FrameShape& shape, int framesInFlight, size_t sheetBytes,
                                size_t meshBytes, size_t textureBytes, size_t sceneBytes = 0);

// The texture cache's budget when none is given: kDefaultTextureMemory, or what the render
// leaves after its frames, meshes and the blocks it keeps for reuse (a frame's bytes) when that
// is less, so that it fits by construction; kLeastTextureMemory at least, the least the cache
// holds, which is among the gaps that kRenderMemory leaves.
constexpr size_t kDefaultTextureMemory = size_t(1024) << 20;
constexpr size_t kLeastTextureMemory = size_t(4) << 20;
size_t DefaultTextureMemory(const FrameShape& shape, int framesInFlight, size_t sheetBytes,
                            size_t meshBytes, size_t sceneBytes = 0);
