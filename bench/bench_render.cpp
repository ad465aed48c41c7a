// The demo scene's frames on 1, 2, 4, ... threads up to one a core, measured side by side: the
// thread counts take turns in every round, so that all see the same machine, and each keeps its
// fastest time. All the scene's frames make one measurement, so that the time per frame spent
// outside the tiles (Update, waking the threads) weighs as it does in a real render; those parts
// are then timed alone and printed beside the frame's time.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "class_directory.h"
#include "host_paths.h"
#include "plugin_loader.h"
#include "renderer.h"
#include "scene.h"
#include "scene_loader.h"
#include "worker_pool.h"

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
  Failure failure;
  if (!loader.LoadFolder(DefaultPluginFolder(), &failure)) {
    std::fprintf(stderr, "bench_render: %s\n", failure.message.c_str());
    return 1;
  }
  if (!LoadSceneFile(path, directory, &scene, &error)) {
    std::fprintf(stderr, "bench_render: %s\n", error.c_str());
    return 1;
  }
  int cores = CoreCount();
  // The speed-up curve: one renderer per thread count, the counts taking turns in each round.
  std::vector<int> counts = {1};
  for (int n = 2; n < cores; n *= 2) counts.push_back(n);
  if (cores > 1) counts.push_back(cores);
  std::vector<std::unique_ptr<Renderer>> renderers;
  for (int n : counts) {
    RenderOptions options;
    options.threads = n;
    renderers.push_back(std::make_unique<Renderer>(options));
  }
  auto renderAll = [&](Renderer& renderer) {
    double seconds = 0;
    for (int frame = scene.frameStart; frame <= scene.frameEnd; ++frame)
      seconds += renderer.Render(scene, frame).seconds;
    return seconds;
  };
  for (auto& renderer : renderers) renderAll(*renderer);  // warm caches once

  // Other programs on the machine take cores from the many-thread runs; say how busy it was.
  // Under Wine the host's /proc is readable.
  auto loadAverage = [] {
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(file, "%lf", &load) != 1) load = -1;
      std::fclose(file);
    }
    return load;
  };
  double loadBefore = loadAverage();

  // CPU time beside wall time tells the renderer's own cost of many threads (more work in
  // total) apart from cores that other programs held (less speed-up for the same work).
  std::vector<double> best(counts.size(), 1e30), cpu(counts.size(), 0);
  for (int round = 0; round < 5; ++round)
    for (size_t i = 0; i < counts.size(); ++i) {
      double before = ProcessCpuSeconds();
      best[i] = std::min(best[i], renderAll(*renderers[i]));
      cpu[i] += ProcessCpuSeconds() - before;
    }
  double loadAfter = loadAverage();

  // The parts of a frame that do not shrink with more threads, each timed alone, per frame.
  int frames = scene.frameEnd - scene.frameStart + 1;
  auto perFrame = [&](auto&& part) {
    double fastest = 1e30;
    for (int round = 0; round < 5; ++round) {
      double t0 = Seconds();
      for (int frame = scene.frameStart; frame <= scene.frameEnd; ++frame) part(frame);
      fastest = std::min(fastest, Seconds() - t0);
    }
    return fastest / frames;
  };
  double update = perFrame([&](int frame) { scene.Update(FrameTime(frame)); });
  double buffers = perFrame([&](int) {
    RenderedFrame fresh;
    fresh.beauty = Image(scene.width, scene.height);
    fresh.gbuffer = GBuffer(scene.width, scene.height, scene.samples);
  });
  WorkerPool pool(cores);
  double wake = perFrame([&](int) {
    pool.Start([] {});
    pool.Wait();
  });

  std::printf("render %s frames %d-%d, %dx%d, %d samples a pixel\n", path.c_str(), scene.frameStart,
              scene.frameEnd, scene.width, scene.height, scene.samples);
  if (loadBefore >= 0)
    std::printf("  machine load average: %.1f before the runs, %.1f after\n", loadBefore,
                loadAfter);
  for (size_t i = 0; i < counts.size(); ++i) {
    double speedup = best[0] / best[i];
    std::printf("  %2d threads %.3f s  speed-up %5.2f = %.2f x threads  CPU %.2f x one thread\n",
                counts[i], best[i], speedup, speedup / counts[i], cpu[i] / cpu[0]);
  }
  std::printf(
      "  per frame, timed alone: Update %.2f ms, new buffers %.2f ms, "
      "waking %d threads and waiting for them %.2f ms; a frame on %d threads %.2f ms\n",
      update * 1e3, buffers * 1e3, cores, wake * 1e3, cores, best.back() / frames * 1e3);
  double speedup = best[0] / best.back();
  std::printf("  speed-up %.2f on %d cores = %.2f x cores (target at least 0.80 x cores): %s\n",
              speedup, cores, speedup / cores, speedup >= 0.8 * cores ? "met" : "NOT met");
  return 0;
}
