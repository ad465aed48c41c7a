// The demo scene's first frame on one thread against one thread a core, measured side by side:
// the rounds alternate, so that both see the same machine, and each keeps its fastest time.
#include <algorithm>
#include <cstdio>
#include <string>

#include "class_directory.h"
#include "host_paths.h"
#include "plugin_loader.h"
#include "renderer.h"
#include "scene.h"
#include "scene_loader.h"

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : ORVANTI_DEMO_SCENE;
  ClassDirectory directory;
  PluginLoader loader(&directory);
  std::string error;
  Scene scene;
  if (!loader.LoadFolder(DefaultPluginFolder(), &error) ||
      !LoadSceneFile(path, directory, &scene, &error)) {
    std::fprintf(stderr, "bench_render: %s\n", error.c_str());
    return 1;
  }
  int cores = CoreCount();
  RenderOptions one, all;
  one.threads = 1;
  all.threads = cores;
  RenderFrame(scene, scene.frameStart, all);  // warm caches and threads once

  double bestOne = 1e30, bestAll = 1e30;
  for (int round = 0; round < 3; ++round) {
    bestOne = std::min(bestOne, RenderFrame(scene, scene.frameStart, one).seconds);
    bestAll = std::min(bestAll, RenderFrame(scene, scene.frameStart, all).seconds);
  }
  double speedup = bestOne / bestAll;
  std::printf("render %s frame %d, %dx%d, %d samples a pixel\n", path.c_str(), scene.frameStart,
              scene.width, scene.height, scene.samples);
  std::printf("  1 thread   %.3f s\n  %d threads %.3f s\n", bestOne, cores, bestAll);
  std::printf("  speed-up %.2f on %d cores = %.2f x cores (target at least 0.80 x cores): %s\n",
              speedup, cores, speedup / cores, speedup >= 0.8 * cores ? "met" : "NOT met");
  return 0;
}
