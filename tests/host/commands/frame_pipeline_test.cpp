// The frame pipeline when memory runs out: each allocation of a frame's size or more made while
// frames render and their files are written is failed in turn, on one thread (where the order
// is always the same) and on three. Every time, the render must end with an error that names
// the frame, or with the out-of-memory exception of a render itself, and never hang; no file
// may be left half-written.
#include "frame_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "failing_allocations.h"
#include "host_paths.h"
#include "json_reader.h"
#include "plugin_classes.h"
#include "temp_folder.h"
#include "test_files.h"
#include "within_seconds.h"

namespace {

// Allocations of at least this many bytes are counted, and the one numbered failAt fails.
std::atomic<size_t> largeFrom{SIZE_MAX};
std::atomic<int> largeSeen{0}, failAt{INT_MAX};

}  // namespace

bool FailsAllocation(size_t size) {
  return size >= largeFrom.load(std::memory_order_relaxed) &&
         largeSeen.fetch_add(1) == failAt.load();
}

namespace {

// Two frames of a wall with a tagged half and a glow on it, so that every file has work.
const char kScene[] = R"({
  "image": {"width": 48, "height": 40, "samples": 2},
  "frames": {"start": 1, "end": 2},
  "camera": {"position": [0, 0, 5], "target": [0, 0, 0]},
  "textures": {
    "ramp": {"class": "Gradient"},
    "tagger": {"class": "Orvanti", "params": {"mask": "ramp", "MaterialID": 5, "Threshold": 0.5}}
  },
  "materials": {"wall": {"class": "Standard", "effectsChannel": 3, "params": {"diffuseMap": "tagger"}}},
  "objects": [{"name": "wall", "shape": "plane", "normal": [0, 0, 1], "size": [1.5, 1], "material": "wall"}],
  "effects": [{"type": "glow", "id": 5, "size": 2}]
})";

struct Outcome {
  bool written = false, threw = false;
  Failure failure;
};

// Renders the scene's frames into `folder` with allocation `fail` (of the large ones) failing.
Outcome RenderFailing(const std::string& folder, int threads, int fail) {
  Scene scene;
  Failure error;
  EXPECT_TRUE(LoadSceneText(kScene, "wall.json", PluginClasses::Get().all, &scene, &error))
      << error.message;
  RenderOptions options;
  options.threads = threads;
  Renderer renderer(options);
  FrameOutput output;
  output.folder = folder;
  Outcome outcome;
  largeSeen = 0;
  failAt = fail;
  largeFrom = size_t(scene.width) * scene.height;
  try {
    outcome.written = RenderAndWriteFrames(renderer, scene, scene.frameStart, scene.frameEnd,
                                           output, [](FinishedFrame&, Failure*) { return true; },
                                           &outcome.failure);
  } catch (const std::bad_alloc&) {
    outcome.threw = true;
  }
  largeFrom = SIZE_MAX;
  failAt = INT_MAX;
  return outcome;
}

TEST(FramePipelineTest, AnAllocationThatFailsAnywhereEndsTheRenderWithAnError) {
  for (int threads : {1, 3}) {
    int large = 0;
    for (int run = 0; run < 2; ++run) {  // the first makes what the host keeps once made
      TempFolder out;
      ASSERT_TRUE(out.Created());
      Outcome all = RenderFailing(out.Path(), threads, INT_MAX);
      ASSERT_TRUE(all.written) << all.failure.message;
      large = largeSeen;
    }
    ASSERT_GT(large, 10) << "allocations of a frame's size on " << threads << " threads";
    for (int fail = 0; fail < large; ++fail) {
      std::string what = "allocation " + std::to_string(fail) + " of " + std::to_string(large) +
                         " failed, on " + std::to_string(threads) + " threads";
      TempFolder out;
      ASSERT_TRUE(out.Created());
      Outcome outcome;
      int seen = 0;
      WithinSeconds(60, what, [&] {
        outcome = RenderFailing(out.Path(), threads, fail);
        seen = largeSeen;
      });
      // On three threads the files' allocations come in another order each time, and some
      // (a helper's scratch) only when a helper starts in time: a run may make fewer.
      if (seen <= fail) {
        EXPECT_NE(1, threads) << what << ": one thread allocates the same each time";
        EXPECT_TRUE(outcome.written) << what << ", none failed: " << outcome.failure.message;
        continue;
      }
      EXPECT_FALSE(outcome.written) << what;
      if (!outcome.threw) {
        EXPECT_EQ(ExitCode::kEnvironmentFailed, outcome.failure.code) << what;
        const std::string& message = outcome.failure.message;
        // "frame N not written: out of memory", or the picture's own "PATH: out of memory
        // encoding the picture".
        EXPECT_TRUE(message.rfind("frame ", 0) == 0 &&
                    message.find(" not written: ") != std::string::npos &&
                    message.find("out of memory") != std::string::npos)
            << what << ": " << message;
      }
      for (const std::string& name : FilesIn(out.Path()))
        EXPECT_EQ(std::string::npos, name.find("partial")) << what << ": " << name;
    }
  }
}

// One frame renders while the one before is written: two in flight when there are threads for
// both and memory for two, else one.
TEST(FramePipelineTest, TwoFramesAreInFlightWhenThreadsAndMemoryAllow) {
  const size_t kMB = size_t(1) << 20;
  const struct {
    size_t frameBytes;
    int threads;
    int inFlight;
  } cases[] = {
      {14 * kMB, 15, 2},   // the demo's frames on every core
      {14 * kMB, 1, 1},    // one thread renders and writes in turn
      {14 * kMB, 0, 1},    // no threads given
      {300 * kMB, 15, 1},  // two would not fit the 512 MB
      {256 * kMB, 15, 2},  // two just fit
      {0, 8, 2},           // a frame of no bytes
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.inFlight, FramesInFlight(c.frameBytes, c.threads, 512 * kMB))
        << c.frameBytes / kMB << " MB a frame on " << c.threads << " threads";
}

}  // namespace
