// The renderer against the machine. The machine's ceiling for parallel work is a loop of float
// hashing taken in chunks from an atomic counter, as the renderer takes tiles, its threads made
// before the clock starts; on the same thread counts in the same run, the renderer's speed-up is
// printed as a share of that ceiling, for a frame (the demo scene, and the demo at 1280x720 with
// 16 samples) and for the whole `host render` command of four frames, every file included. Then
// the cost of a sample on one thread and the many-shapes curve: 100, 1,000 and 10,000 spheres
// in the same image.
//
// The variants take turns in every round, so that all see the same machine, and each keeps its
// fastest round. The load average before and after says how busy the rest of the machine was.
//
// bench_render [SCENE] [--rounds N]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "class_directory.h"
#include "effects.h"
#include "frame_exr.h"
#include "id_pictures.h"
#include "png_file.h"
#include "host_paths.h"
#include "plugin_loader.h"
#include "render_command.h"
#include "renderer.h"
#include "scene.h"
#include "scene_loader.h"
#include "worker_pool.h"

namespace {

double LoadAverage() {
  double load = -1;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {  // the host's /proc, under Wine
    if (std::fscanf(file, "%lf", &load) != 1) load = -1;
    std::fclose(file);
  }
  return load;
}

// The machine's ceiling: chunks of float hashing, about as long as a tile, shared out by an
// atomic counter on a pool made before the clock starts. It touches no memory, so that nothing
// but the cores limits it.
class CeilingLoop {
 public:
  explicit CeilingLoop(int threads) : pool_(threads) {}

  double Seconds(int chunks) {
    std::atomic<int> next{0};
    std::atomic<unsigned> sink{0};
    double t0 = ::Seconds();
    pool_.Start([&] {
      unsigned mine = 0;
      for (int chunk; (chunk = next.fetch_add(1)) < chunks;) mine ^= Hash(chunk);
      sink ^= mine;
    });
    pool_.Wait();
    double seconds = ::Seconds() - t0;
    sink_ ^= sink.load();
    return seconds;
  }

  unsigned Sink() const { return sink_; }

 private:
  static unsigned Hash(int chunk) {
    float x = static_cast<float>(chunk), y = 0.5f;
    for (int i = 0; i < 20000; ++i) {
      x = x * 1.0001f + 0.37f;
      y = y * 0.9999f + x * 1e-7f;
      x -= static_cast<float>(static_cast<int>(x));
    }
    unsigned bits;
    std::memcpy(&bits, &y, sizeof bits);
    return bits;
  }

  WorkerPool pool_;
  unsigned sink_ = 0;
};

std::string TempFolder(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + name + "_" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// A field of n spheres in front of the camera, filling about the same share of the picture
// whatever n is: the cost of a ray against many shapes.
std::string SpheresScene(int n) {
  nlohmann::json scene = {{"image", {{"width", 320}, {"height", 240}, {"samples", 1}}},
                          {"camera", {{"position", {0, 0, 8}}, {"target", {0, 0, 0}}, {"fov", 40}}},
                          {"lights", {{{"position", {-4, 6, 8}}}}}};
  nlohmann::json objects = nlohmann::json::array();
  unsigned state = 7;
  auto next = [&](float lo, float hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * (state >> 8) / 16777216.0f;
  };
  float radius = 0.6f * std::cbrt(100.0f / n);
  for (int i = 0; i < n; ++i)
    objects.push_back({{"shape", "sphere"},
                       {"center", {next(-4, 4), next(-3, 3), next(-6, 2)}},
                       {"radius", radius}});
  scene["objects"] = objects;
  return scene.dump();
}

struct Best {
  double seconds = 1e30;
  void Take(double s) { seconds = std::min(seconds, s); }
};

}  // namespace

int main(int argc, char** argv) {
  std::string path = ORVANTI_DEMO_SCENE;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else
      path = a;
  }
  ClassDirectory directory;
  PluginLoader loader(&directory);
  std::string error, demoText;
  Failure failure;
  Scene demo, large;
  if (!loader.LoadFolder(DefaultPluginFolder(), &failure)) {
    std::fprintf(stderr, "bench_render: %s\n", failure.message.c_str());
    return 1;
  }
  if (!ReadText(path, &demoText) ||
      !LoadSceneText(demoText, path, directory, &demo, &error)) {
    std::fprintf(stderr, "bench_render: %s %s\n", path.c_str(), error.c_str());
    return 1;
  }
  // The same scene, larger: 1280x720 with 16 samples a pixel, written out for the command.
  nlohmann::json largeJson = nlohmann::json::parse(demoText);
  largeJson["image"] = {{"width", 1280}, {"height", 720}, {"samples", 16}};
  std::string work = TempFolder("bench_render");
  std::string largePath = work + "\\large.json";
  {
    std::ofstream file(largePath, std::ios::binary);
    file << largeJson.dump(2);
  }
  if (!LoadSceneText(largeJson.dump(), largePath, directory, &large, &error)) {
    std::fprintf(stderr, "bench_render: %s\n", error.c_str());
    return 1;
  }

  int cores = CoreCount();
  std::vector<int> counts = {1};
  for (int n = 2; n < cores; n *= 2) counts.push_back(n);
  if (cores > 1) counts.push_back(cores);
  size_t all = counts.size() - 1;

  std::vector<std::unique_ptr<CeilingLoop>> ceilings;
  std::vector<std::unique_ptr<Renderer>> renderers;
  for (int n : counts) {
    ceilings.push_back(std::make_unique<CeilingLoop>(n));
    RenderOptions options;
    options.threads = n;
    renderers.push_back(std::make_unique<Renderer>(options));
  }
  auto frames = [&](Renderer& renderer, Scene& scene, int count) {
    double t0 = Seconds();
    for (int frame = scene.frameStart; frame < scene.frameStart + count; ++frame)
      renderer.Recycle(renderer.Render(scene, frame));
    return Seconds() - t0;
  };
  FILE* quiet = std::tmpfile();
  auto command = [&](const std::string& scene, int threads) {
    std::vector<std::string> args = {scene, "--frames", "0-3", "--threads",
                                     std::to_string(threads), "--out", work + "\\out"};
    double t0 = Seconds();
    ExitCode code = RunRender(args, quiet, quiet);
    double seconds = Seconds() - t0;
    if (code != ExitCode::kDone) {
      std::fprintf(stderr, "bench_render: host render %s failed\n", scene.c_str());
      std::exit(1);
    }
    return seconds;
  };
  // The ceiling loop comes in two lengths: a demo frame's on one thread, so that both pay the
  // same cost of waking the threads, and a large frame's, so that both see the machine's load
  // for as long; the commands are set against the long one.
  const int kChunks = 600;
  int demoFrames = demo.frameEnd - demo.frameStart + 1;
  for (auto& r : renderers) frames(*r, demo, 1), frames(*r, large, 1);  // warm caches once
  double shortLoop = ceilings[0]->Seconds(kChunks);
  int longChunks = static_cast<int>(kChunks * frames(*renderers[0], large, 1) / shortLoop);

  double loadBefore = LoadAverage();
  std::vector<Best> ceiling(counts.size()), longCeiling(counts.size()), demoFrame(counts.size()),
      largeFrame(counts.size());
  Best demoCommand[2], largeCommand[2];  // one thread, all cores
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < counts.size(); ++i) {
      ceiling[i].Take(ceilings[i]->Seconds(kChunks));
      demoFrame[i].Take(frames(*renderers[i], demo, demoFrames) / demoFrames);
      longCeiling[i].Take(ceilings[i]->Seconds(longChunks));
      largeFrame[i].Take(frames(*renderers[i], large, 1));
    }
    for (int c = 0; c < 2; ++c) {
      int threads = c == 0 ? 1 : cores;
      demoCommand[c].Take(command(path, threads));
      largeCommand[c].Take(command(largePath, threads));
    }
  }
  double loadAfterParallel = LoadAverage();

  // One thread: the cost of a sample, and of a ray among many shapes.
  double samples = double(demo.width) * demo.height * demo.samples;
  Best demoSample;
  const int kShapeCounts[] = {100, 1000, 10000};
  Scene spheres[3];
  for (int s = 0; s < 3; ++s)
    if (!LoadSceneText(SpheresScene(kShapeCounts[s]), "spheres.json", directory, &spheres[s],
                       &error)) {
      std::fprintf(stderr, "bench_render: %s\n", error.c_str());
      return 1;
    }
  Best shapes[3];
  for (int round = 0; round < rounds; ++round) {
    demoSample.Take(frames(*renderers[0], demo, demoFrames) / (samples * demoFrames));
    for (int s = 0; s < 3; ++s) shapes[s].Take(frames(*renderers[0], spheres[s], 1));
  }
  double loadAfter = LoadAverage();

  // The parts of a frame that do not shrink with more threads, each timed alone.
  auto perFrame = [&](auto&& part) {
    Best fastest;
    for (int round = 0; round < 5; ++round) {
      double t0 = Seconds();
      for (int frame = demo.frameStart; frame <= demo.frameEnd; ++frame) part(frame);
      fastest.Take((Seconds() - t0) / demoFrames);
    }
    return fastest.seconds;
  };
  double update = perFrame([&](int frame) { demo.Update(FrameTime(frame)); });
  WorkerPool pool(cores);
  double wake = perFrame([&](int) {
    pool.Start([] {});
    pool.Wait();
  });

  // A 1280x720x16 frame's files, each timed alone on one thread, and what the command costs
  // before and after its frames (modules, scene, folder), from a frame of 8x8 pixels.
  RenderedFrame frame = renderers[all]->Render(large, 0);
  Image final = ApplyEffects(large.effects, frame.beauty, frame.gbuffer);
  Failure ignored;
  auto timed = [&](auto&& part) {
    Best fastest;
    for (int round = 0; round < rounds; ++round) {
      double t0 = Seconds();
      part();
      fastest.Take(Seconds() - t0);
    }
    return fastest.seconds;
  };
  std::string file = work + "\\file";
  double effects = timed([&] { ApplyEffects(large.effects, frame.beauty, frame.gbuffer); });
  double srgb = timed([&] { ToSrgb(frame.beauty, 3); });
  Picture8 beautyPicture = ToSrgb(frame.beauty, 3);
  double png = timed([&] { WritePng(file + ".png", beautyPicture, &ignored); });
  double idPictures = timed([&] {
    WritePng(file + ".png", IdGrey(frame.gbuffer), &ignored);
    WritePng(file + ".png", IdFalseColour(frame.gbuffer), &ignored);
  });
  double exr = timed([&] {
    WriteFrameExr(file + ".exr",
                  {&frame.beauty, &final, &frame.gbuffer, &frame.matteKeys, &large, 0, true},
                  &ignored);
  });
  nlohmann::json tinyJson = nlohmann::json::parse(demoText);
  tinyJson["image"] = {{"width", 8}, {"height", 8}, {"samples", 1}};
  std::string tinyPath = work + "\\tiny.json";
  {
    std::ofstream out(tinyPath, std::ios::binary);
    out << tinyJson.dump();
  }
  auto fixedCost = [&](int threads) {
    return timed([&] {
      std::vector<std::string> args = {tinyPath, "--frames", "0", "--threads",
                                       std::to_string(threads), "--out", work + "\\out"};
      RunRender(args, quiet, quiet);
    });
  };
  double fixedOne = fixedCost(1), fixed = fixedCost(cores);

  auto share = [&](double oneThread, double many, size_t i, const std::vector<Best>& loop) {
    double speedup = oneThread / many;
    double machine = loop[0].seconds / loop[i].seconds;
    return speedup / machine;
  };
  std::printf("render %s against the machine, %d cores, %d rounds\n", path.c_str(), cores, rounds);
  std::printf("  load average: %.1f before, %.1f after the parallel runs, %.1f at the end\n",
              loadBefore, loadAfterParallel, loadAfter);
  std::printf("  threads  ceiling short, long   demo frame (share)   1280x720x16 frame (share)\n");
  double worstDemo = 1e9, worstLarge = 1e9;
  for (size_t i = 0; i < counts.size(); ++i) {
    double machine = ceiling[0].seconds / ceiling[i].seconds;
    double longMachine = longCeiling[0].seconds / longCeiling[i].seconds;
    double d = share(demoFrame[0].seconds, demoFrame[i].seconds, i, ceiling);
    double l = share(largeFrame[0].seconds, largeFrame[i].seconds, i, longCeiling);
    if (i > 0) worstDemo = std::min(worstDemo, d), worstLarge = std::min(worstLarge, l);
    std::printf("  %7d  %6.2fx %6.2fx   %6.2f ms %5.2fx (%.2f)   %8.1f ms %5.2fx (%.2f)\n",
                counts[i], machine, longMachine, demoFrame[i].seconds * 1e3,
                demoFrame[0].seconds / demoFrame[i].seconds, d, largeFrame[i].seconds * 1e3,
                largeFrame[0].seconds / largeFrame[i].seconds, l);
  }
  std::printf("  a frame, worst share of the ceiling: 1280x720x16 %.2f (target 0.93): %s; "
              "demo %.2f (target 0.85): %s\n",
              worstLarge, worstLarge >= 0.93 ? "met" : "NOT met", worstDemo,
              worstDemo >= 0.85 ? "met" : "NOT met");
  double demoShare = share(demoCommand[0].seconds, demoCommand[1].seconds, all, longCeiling);
  double largeShare = share(largeCommand[0].seconds, largeCommand[1].seconds, all, longCeiling);
  std::printf("  host render, 4 frames and every file: demo %.3f s on 1 thread, %.3f s on %d "
              "(%.2fx, share %.2f, target 0.5): %s\n",
              demoCommand[0].seconds, demoCommand[1].seconds, cores,
              demoCommand[0].seconds / demoCommand[1].seconds, demoShare,
              demoShare >= 0.5 ? "met" : "NOT met");
  std::printf("                                         1280x720x16 %.2f s on 1 thread, %.2f s "
              "on %d (%.2fx, share %.2f, target 0.8): %s\n",
              largeCommand[0].seconds, largeCommand[1].seconds, cores,
              largeCommand[0].seconds / largeCommand[1].seconds, largeShare,
              largeShare >= 0.8 ? "met" : "NOT met");
  std::printf("  one thread, demo: %.1f ns a sample\n", demoSample.seconds * 1e9);
  std::printf("  one thread, 320x240x1: 100 spheres %.1f ms, 1,000 %.1f ms, 10,000 %.1f ms; "
              "10,000 against 100: %.2fx (target at most 3): %s\n",
              shapes[0].seconds * 1e3, shapes[1].seconds * 1e3, shapes[2].seconds * 1e3,
              shapes[2].seconds / shapes[0].seconds,
              shapes[2].seconds <= 3 * shapes[0].seconds ? "met" : "NOT met");
  std::printf("  per demo frame, timed alone: Update %.2f ms, waking %d threads and waiting for "
              "them %.2f ms; a demo frame on %d threads %.2f ms\n",
              update * 1e3, cores, wake * 1e3, cores, demoFrame[all].seconds * 1e3);
  std::printf("  a 1280x720x16 frame's files, timed alone on one thread: effects %.0f ms, sRGB "
              "%.0f ms, a PNG %.0f ms, the two id PNGs %.0f ms, the EXR %.0f ms; the command "
              "without its frames %.0f ms on 1 thread, %.0f ms on %d\n",
              effects * 1e3, srgb * 1e3, png * 1e3, idPictures * 1e3, exr * 1e3, fixedOne * 1e3,
              fixed * 1e3, cores);
  return ceilings[0]->Sink() == 12345 ? 2 : 0;  // keeps the loop's result alive
}
