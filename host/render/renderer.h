// The renderer: one frame of a scene, traced in tiles on several threads, each pixel from
// stratified samples, giving the beauty image and the G-buffer.
//
// Before the frame, Update is called on every material and texture for the frame's time, on
// the calling thread. Then the calling thread and the renderer's helper threads, kept from frame to
// frame, take tiles one by one; each shades its samples through a context of its own, so that evaluation writes only into that
// context and no lock is taken per sample. Each sample starts with out.gbufId = 0, is shaded by its
// shape's material (the SDK's grey one when it has none), and keeps the final out.gbufId.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "gbuffer.h"
#include "image.h"
#include "matte_names.h"
#include "mtl.h"
#include "scene.h"
#include "task_queue.h"

struct RenderOptions {
  int threads = 0;  // 0: one a core
  // Where a progress bar goes when the frame takes longer than about a second; null for none.
  // It is drawn only when this is a terminal.
  FILE* progress = nullptr;
  GBufferLayout gbuffer;
};

struct RenderedFrame {
  // Linear RGBA; alpha is the share of samples that hit a shape plus the background's alpha
  // times the rest.
  Image beauty;
  GBuffer gbuffer;
  // What the G-buffer's shape and material keys name: shared by the frames of unchanged shapes.
  std::shared_ptr<const MatteKeys> matteKeys;
  // The camera the frame was seen through: the scene's moves on with the next frame's Update
  // while this one's files are written.
  Camera camera;
  double seconds = 0;
};

class SceneGeometry;

// What one frame is traced at: the scene's own size and samples, or, for a view that refines its
// picture, a smaller size seen through the same camera and fewer samples.
struct FramePass {
  int width = 0, height = 0, samples = 1;
  static FramePass Full(const Scene& scene) { return {scene.width, scene.height, scene.samples}; }
  bool operator==(const FramePass& o) const {
    return width == o.width && height == o.height && samples == o.samples;
  }
};

// A frame's work is abandoned at the next tile once *generation is no longer `expected`: the
// scene it reads is about to change.
struct RenderStop {
  const std::atomic<unsigned>* generation = nullptr;
  unsigned expected = 0;
  bool Stopped() const { return generation && generation->load() != expected; }
};

class Renderer {
 public:
  explicit Renderer(const RenderOptions& options);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  RenderedFrame Render(Scene& scene, int frame);
  // The frame through the same tiles as Render, at `pass`, without Update: the caller has
  // brought the scene up to date for `frame` and changes nothing of it until this returns.
  // False when `stop` said so at a tile: the frame is then partly rendered, and not for showing.
  bool RenderUpdated(Scene& scene, int frame, const FramePass& pass, const RenderStop& stop,
                     RenderedFrame* result);
  // Gives back a frame that the caller is done with: a later Render of the same size and layout
  // takes its buffers rather than new ones (the last few frames given back are kept), and clears nothing, since the tiles write every
  // pixel of the image and of the G-buffer. New buffers cost the page faults of fresh memory.
  // Render and Recycle are called from one thread.
  void Recycle(RenderedFrame&& frame);
  // The threads a frame renders on: the calling thread and its helpers.
  int Threads() const { return helpers_.Threads() + 1; }
  // The helpers, for the command's other work beside the frames (their files), so that one set
  // of threads serves it all: a frame takes those that are free, and the rest as they come free.
  TaskQueue& Helpers() { return helpers_; }
  const GBufferLayout& Layout() const { return layout_; }

 private:
  FILE* progress_;
  GBufferLayout layout_;
  std::vector<RenderedFrame> kept_;
  // The last frame's shapes and meshes under their hierarchies, with their keys: kept for the
  // next frame while its shapes and models are the same.
  std::shared_ptr<const SceneGeometry> geometry_;
  Mtl defaultMaterial_;  // for shapes without a material of their own
  TaskQueue helpers_;    // last: its tasks are run and its threads ended before the rest goes
};

// One frame with a renderer of its own, for a single picture.
RenderedFrame RenderFrame(Scene& scene, int frame, const RenderOptions& options);

// The number of threads that RenderOptions::threads = 0 stands for.
int CoreCount();
