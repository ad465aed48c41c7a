// The frames of a render and their files, on every core: while frame N's pictures are converted,
// encoded and written, each file on a thread of its own, frame N+1 renders. A bound on the
// frames in flight keeps memory flat.
//
// Frames finish in order. A file that cannot be written stops the frames after its own: none
// is started, and the files of those already rendered are not begun; the files of the frames
// before it are whole. Every file is written whole or not at all (OutputFile).
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "exit_code.h"
#include "exr_file.h"
#include "png_file.h"
#include "renderer.h"
#include "scene.h"

struct FrameOutput {
  std::string folder;
  bool mattes = true;           // the EXR's matte layers
  bool sheetPictures = false;   // keep beauty, ids and final for a contact sheet
  size_t keptBlocks = 0;        // large blocks freed, kept for the next frames' (BlockCache)
  ExrCompression exrCompression = ExrCompression::kZip;
  int exrZlibLevel = 1;
  // Called once the last frame's EXR has handed out its blocks to the renderer's helpers: past
  // that the frames give them no more work, and a caller that has none either may close them
  // there (TaskQueue::Close), so that their threads end while the last file is finished.
  std::function<void()> helpersDone;
};

// What the command reports of a frame whose files are all written.
struct FinishedFrame {
  int frame = 0;
  double seconds = 0;        // the whole frame: from its render's start to its last file
  double renderSeconds = 0;  // the render, Update of the scene's objects included
  double effectsSeconds = 0; // making the final image
  double writeSeconds = 0;   // from the render's end to its last file written, effects among it
  std::string pixelsPerId;   // "0: 61212, 2: 11809, ..."
  std::set<int> ids;
  std::vector<Picture8> sheetPictures;  // beauty, ids, final, when asked for
};

// The bytes that one frame holds while its files are written, and so the frames that may be
// in flight at once on `threads` threads within `budget` bytes: one, or two with more threads
// when two fit.
size_t FrameBytesInFlight(const Scene& scene, const GBufferLayout& layout);
int FramesInFlight(size_t frameBytes, int threads, size_t budget);
// The frames RenderAndWriteFrames keeps in flight for this scene, layout and threads.
int FramesInFlightFor(const Scene& scene, const GBufferLayout& layout, int threads);

// Renders frames first to last and writes each one's files (every file of FrameFileTable) on
// the renderer's helpers, calling finished for each in order once all its files are in place.
// False with *failure ("frame N not written: ...") at the first frame whose files failed, or
// as soon as finished returns false, with the failure it set: no frame starts after it.
using FrameFinished = std::function<bool(FinishedFrame&, Failure*)>;
[[nodiscard]] bool RenderAndWriteFrames(Renderer& renderer, Scene& scene, int first, int last,
                                        const FrameOutput& output, const FrameFinished& finished,
                                        Failure* failure);
