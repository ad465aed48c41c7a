// The frame as one multi-channel OpenEXR file for compositing: the beauty pass as the default
// layer (R, G, B, A), the final image with effects as the layer "final" (final.R, ...), the id
// channel as "id", each pixel's G-buffer id as a float, and the mattes of every type the G-buffer
// holds (matte_set.h). Half floats for colours, 32-bit floats for ids and mattes (exact). The
// header names the frame, the program that rendered it and the camera.
#pragma once

#include <memory>
#include <string>

#include "exit_code.h"
#include "exr_file.h"
#include "gbuffer.h"
#include "image.h"
#include "matte_names.h"
#include "scene.h"
#include "task_queue.h"

struct FrameExr {
  const Image* beauty;
  const Image* final;
  const GBuffer* gbuffer;
  const MatteKeys* matteKeys;
  const Scene* scene;    // its names, which frames do not change
  const Camera* camera;  // the frame's own (RenderedFrame::camera), not the scene's of now
  int frame = 0;
  bool mattes = true;
  ExrWriting writing;  // its compression and threads (exr_file.h): the mattes' names use them too
};

[[nodiscard]] bool WriteFrameExr(const std::string& path, const FrameExr& frame, Failure* failure);
