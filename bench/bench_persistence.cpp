// bench_persistence: the time per object to save a scene as a binary scene file and to load it
// back, for scenes of 1,000 and of 10,000 textures, and the ratio of the two per-object times.
// Target: within 1.3 of linear, that is a ratio of at most 1.3.
//
// A scene is groups of three textures: a Checker map, a Noise mask and an Orvanti texture over
// them with a keyed threshold, each with its parameter block. Saving writes a real file (built in
// memory, written and renamed); loading reads it from disk. The sizes are measured in
// alternating rounds so that both see the same machine, and the median round of each is
// reported.
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench_clock.h"
#include "bench_plugins.h"
#include "class_directory.h"
#include "host_paths.h"
#include "median.h"
#include "plugin_loader.h"
#include "scene.h"
#include "json_reader.h"
#include "binary_reader.h"
#include "scene_file.h"
#include "binary_writer.h"

namespace {

constexpr int kRounds = 5;

std::string SceneText(int textures) {
  std::string text = R"({"textures": {)";
  for (int i = 0; i + 2 < textures || i == 0; i += 3) {
    std::string n = std::to_string(i / 3);
    if (i) text += ",";
    text += "\"map" + n +
            "\": {\"class\": \"Checker\", \"params\": {\"tiling\": " + std::to_string(1 + i % 7) +
            "}},";
    text += "\"mask" + n + "\": {\"class\": \"Noise\", \"params\": {\"seed\": " + n + "}},";
    text += "\"tag" + n + "\": {\"class\": \"Orvanti\", \"params\": {\"map\": \"map" + n +
            "\", \"mask\": \"mask" + n +
            "\", \"MaterialID\": 7, \"Threshold\": {\"keys\": [[0, 0.3], [10, 0.6]]}}}";
  }
  return text + "}}";
}

struct Size {
  Size(int textures, std::string path) : textures(textures), path(std::move(path)) {}

  int textures;
  std::string path;
  int objects = 0;
  std::vector<double> save, load;  // seconds per object, one a round
};

// One round of one size: save the scene, load the file. False with a message on failure.
bool Round(Scene& scene, Size& size, const ClassDirectory& classes) {
  Failure error;
  double start = Seconds();
  Failure failure;
  if (!SaveSceneStream(scene, size.path, &failure)) {
    std::fprintf(stderr, "bench_persistence: %s\n", failure.message.c_str());
    return false;
  }
  size.save.push_back((Seconds() - start) / size.objects);

  Scene loaded;
  std::vector<MissingClass> missing;
  start = Seconds();
  if (!SceneFile().Read(size.path, classes, &loaded, &missing, SceneUse::kRead, &failure)) {
    std::fprintf(stderr, "bench_persistence: %s\n", failure.message.c_str());
    return false;
  }
  size.load.push_back((Seconds() - start) / size.objects);
  return true;
}

}  // namespace

int main() {
  ClassDirectory directory;
  PluginLoader loader(&directory);
  Failure error;
  if (!LoadPlugins(loader, "bench_persistence")) return 1;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  Size sizes[] = {{1000, JoinPath(temp, "bench_persistence_1000.orv")},
                  {10000, JoinPath(temp, "bench_persistence_10000.orv")}};
  Scene scenes[2];
  for (int s = 0; s < 2; ++s) {
    if (!LoadSceneText(SceneText(sizes[s].textures), "bench.json", directory, &scenes[s], &error)) {
      std::fprintf(stderr, "bench_persistence: %s\n", error.message.c_str());
      return 1;
    }
    // Every texture and its block.
    sizes[s].objects = 2 * static_cast<int>(scenes[s].textures.size());
  }
  for (int round = 0; round < kRounds; ++round)
    for (int s = 0; s < 2; ++s)
      if (!Round(scenes[s], sizes[s], directory)) return 1;

  for (const Size& size : sizes)
    std::printf("%6d textures (%6d objects): save %7.2f us/object, load %7.2f us/object\n",
                size.textures, size.objects, Median(size.save) * 1e6, Median(size.load) * 1e6);
  double saveRatio = Median(sizes[1].save) / Median(sizes[0].save);
  double loadRatio = Median(sizes[1].load) / Median(sizes[0].load);
  std::printf("per-object time, 10,000 against 1,000: save %.2f, load %.2f (target: at most 1.3)\n",
              saveRatio, loadRatio);
  for (const Size& size : sizes) DeleteFileA(size.path.c_str());
  return saveRatio <= 1.3 && loadRatio <= 1.3 ? 0 : 1;
}
