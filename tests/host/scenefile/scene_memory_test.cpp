// Reading a binary scene file when memory runs out: each allocation that the host's own code
// makes while a small file is read is failed in turn. Every read must either succeed or fail as
// the environment's failure (exit 4) with a message that names the file and says that memory ran
// out: never as a wrong file (exit 1), which a farm would not retry, and never with an exception
// out of the read. (A JSON file cannot be tried so: the JSON library's destructor allocates, and
// a failure there ends the process through std::terminate.)
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "binary_writer.h"
#include "failing_allocations.h"
#include "host_paths.h"
#include "json_reader.h"
#include "plugin_classes.h"
#include "scene.h"
#include "scene_file.h"
#include "temp_folder.h"

namespace {

// While counting, every allocation is counted and the one numbered failAt fails.
std::atomic<bool> counting{false};
std::atomic<int> seen{0}, failAt{INT_MAX};

}  // namespace

bool FailsAllocation(size_t) {
  return counting.load(std::memory_order_relaxed) && seen.fetch_add(1) == failAt.load();
}

namespace {

// Textures in a chain, a material, shapes, a light, an effect and named ids: every kind of
// object and element that a scene file holds.
const char kScene[] = R"({
  "image": {"width": 16, "height": 12, "samples": 1},
  "frames": {"start": 0, "end": 2},
  "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "fov": {"keys": [[0, 40], [2, 50]]}},
  "lights": [{"position": [2, 3, 4], "color": [1, 1, 1]}],
  "textures": {
    "ramp": {"class": "Gradient"},
    "spots": {"class": "Noise", "params": {"size": 0.3}},
    "tagger": {"class": "Orvanti", "params": {"map": "ramp", "mask": "spots", "MaterialID": 5}}
  },
  "materials": {"wall": {"class": "Standard", "effectsChannel": 3, "params": {"diffuseMap": "tagger"}}},
  "objects": [
    {"name": "wall", "shape": "plane", "normal": [0, 0, 1], "size": [1.5, 1], "material": "wall"},
    {"name": "ball", "shape": "sphere", "center": [0, 0, 1], "radius": 0.5, "material": "wall"}
  ],
  "effects": [{"type": "glow", "id": 5, "size": 2}],
  "ids": {"5": "rust"}
})";

struct Outcome {
  bool read = false;
  Failure failure;
  int allocations = 0;
};

Outcome ReadFailing(const std::string& path, int fail) {
  Outcome outcome;
  Scene scene;
  SceneFile file;
  std::vector<MissingClass> missing;
  seen = 0;
  failAt = fail;
  counting = true;
  try {
    outcome.read = file.Read(path, PluginClasses::Get().all, &scene, &missing, SceneUse::kWriteBack,
                             &outcome.failure);
  } catch (const std::bad_alloc&) {
    ADD_FAILURE() << "allocation " << fail << " threw out of the read";
  }
  counting = false;
  outcome.allocations = seen;
  failAt = INT_MAX;
  return outcome;
}

TEST(SceneMemoryTest, AnAllocationThatFailsAnywhereInABinaryReadIsTheEnvironmentsFailure) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string path = JoinPath(folder.Path(), "scene.orv");
  {
    Scene scene;
    Failure failure;
    ASSERT_TRUE(LoadSceneText(kScene, JoinPath(folder.Path(), "scene.json"),
                              PluginClasses::Get().all, &scene, &failure))
        << failure.message;
    ASSERT_TRUE(SaveSceneStream(scene, path, &failure)) << failure.message;
  }
  {
    Outcome whole = ReadFailing(path, INT_MAX);
    ASSERT_TRUE(whole.read) << whole.failure.message;
    ASSERT_GT(whole.allocations, 50);
    int refused = 0;
    for (int fail = 0; fail < whole.allocations; ++fail) {
      Outcome outcome = ReadFailing(path, fail);
      if (outcome.read) continue;  // a cache that had room already, or a failure passed over
      ++refused;
      const std::string& message = outcome.failure.message;
      EXPECT_EQ(ExitCode::kEnvironmentFailed, outcome.failure.code)
          << "allocation " << fail << " of " << whole.allocations << ": " << message;
      EXPECT_EQ(0u, message.find(path)) << "allocation " << fail << ": " << message;
      EXPECT_NE(std::string::npos, message.find("out of memory"))
          << "allocation " << fail << ": " << message;
    }
    EXPECT_GT(refused, whole.allocations / 2) << "reads refused of " << whole.allocations;
  }
}

}  // namespace
