// The demo scene's frames on one thread against one thread a core, measured side by side: the
// rounds alternate, so that both see the same machine, and each keeps its fastest time. All the
// scene's frames make one measurement, so that the time per frame spent outside the tiles
// (Update, starting the threads) weighs as it does in a real render.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "class_directory.h"
#include "host_paths.h"
#include "plugin_loader.h"
#include "renderer.h"
#include "scene.h"
#include "scene_loader.h"

namespace {

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& t) {
    return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
}

}  // namespace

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
  RenderOptions oneThread, allCores;
  oneThread.threads = 1;
  allCores.threads = cores;
  Renderer one(oneThread), all(allCores);
  auto renderAll = [&](Renderer& renderer) {
    double seconds = 0;
    for (int frame = scene.frameStart; frame <= scene.frameEnd; ++frame)
      seconds += renderer.Render(scene, frame).seconds;
    return seconds;
  };
  renderAll(all);  // warm caches once

  // Other programs on the machine take cores from the many-thread runs; say how busy it was.
  // Under Wine the host's /proc is readable.
  double load = -1;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = -1;
    std::fclose(file);
  }

  // CPU time beside wall time tells the renderer's own cost of many threads (more work in
  // total) apart from cores that other programs held (less speed-up for the same work).
  double bestOne = 1e30, bestAll = 1e30, cpuOne = 0, cpuAll = 0;
  for (int round = 0; round < 5; ++round) {
    double before = ProcessCpuSeconds();
    bestOne = std::min(bestOne, renderAll(one));
    double middle = ProcessCpuSeconds();
    bestAll = std::min(bestAll, renderAll(all));
    cpuOne += middle - before;
    cpuAll += ProcessCpuSeconds() - middle;
  }
  double speedup = bestOne / bestAll;
  std::printf("render %s frames %d-%d, %dx%d, %d samples a pixel\n", path.c_str(), scene.frameStart,
              scene.frameEnd, scene.width, scene.height, scene.samples);
  if (load >= 0) std::printf("  machine load average before the runs: %.1f\n", load);
  std::printf("  1 thread   %.3f s\n  %d threads %.3f s\n", bestOne, cores, bestAll);
  std::printf("  CPU time of all rounds: 1 thread %.2f s, %d threads %.2f s (%.2f x)\n", cpuOne,
              cores, cpuAll, cpuAll / cpuOne);
  std::printf("  speed-up %.2f on %d cores = %.2f x cores (target at least 0.80 x cores): %s\n",
              speedup, cores, speedup / cores, speedup >= 0.8 * cores ? "met" : "NOT met");
  return 0;
}
