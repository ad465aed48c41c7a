// The renderer against the machine. The machine's ceiling for parallel work is a loop of float
// hashing taken in chunks from an atomic counter, as the renderer takes tiles, its threads made
// before the clock starts; on the same thread counts in the same run, the renderer's speed-up is
// printed as a share of that ceiling, for a frame (the demo scene, and the demo at 1280x720 with
// 16 samples) and for the whole `host render` command of four frames, every file included.
// The hashing loop is one dependent chain, which leaves a core's units mostly idle; where cores
// share units, it scales better than work that keeps them busy. So more yardsticks run beside it:
// a throughput-bound hashing loop, a loop of table lookups and unpredictable branches (as the
// renderer's code is: loads and branches more than arithmetic), and the renderer's own work on
// independent copies of the scene, one a thread, sharing nothing; the frames' and the commands'
// shares of these are printed too. A frame is timed as a renderer renders frames of one size
// after another, its buffers its own from the frame before: a command's first frame, with new
// buffers, is in the command's time. Then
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
#include <mutex>
#include "json_library.h"
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "bench_plugins.h"
#include "class_directory.h"
#include "effects.h"
#include "frame_exr.h"
#include "id_pictures.h"
#include "png_file.h"
#include "plugin_loader.h"
#include "render_command.h"
#include "renderer.h"
#include "scene.h"
#include "json_reader.h"
#include "sync.h"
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

// Chunks of work for the ceiling loops, about as long as a tile and touching no memory, so that
// nothing but the cores limits them. The first is one chain of dependent float operations: it
// waits on each result, so that it leaves the core's units idle most of the time. The second
// keeps four independent chains with a square root and a divide in flight at once, as the
// renderer's per-sample code does, and so needs the units themselves.
unsigned LatencyBoundChunk(int chunk) {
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

unsigned ThroughputBoundChunk(int chunk) {
  float a = 1.0f + static_cast<float>(chunk & 255), b = a + 0.25f, c = a + 0.5f, d = a + 0.75f;
  for (int i = 0; i < 8000; ++i) {
    a = std::sqrt(a * 1.0001f + 0.37f);
    b = 2.0f / (b + 0.61f) + 1.1f;
    c = std::sqrt(c * 0.9999f + 0.53f);
    d = 3.0f / (d + 0.29f) + 0.7f;
  }
  float sum = a + b + c + d;
  unsigned bits;
  std::memcpy(&bits, &sum, sizeof bits);
  return bits;
}

// Lookups in a table that stays in the core's first cache, each deciding an unpredictable branch:
// what the machine gives code whose speed is its loads and branches rather than its arithmetic.
unsigned LookupBoundChunk(int chunk) {
  static const std::vector<unsigned> table = [] {
    std::vector<unsigned> t(4096);
    for (unsigned i = 0; i < t.size(); ++i) t[i] = i * 2654435761u;
    return t;
  }();
  unsigned x = static_cast<unsigned>(chunk) * 40503u + 1, a = 0, b = 0;
  for (int i = 0; i < 12000; ++i) {
    x = table[x & 4095] ^ (x >> 3);
    if (x & 1)
      a += x;
    else
      b ^= x;
  }
  return a ^ b;
}

// The machine's ceiling: chunks of work shared out by an atomic counter, as the renderer takes
// tiles, on a pool made before the clock starts.
class CeilingLoop {
 public:
  CeilingLoop(int threads, unsigned (*chunkWork)(int)) : pool_(threads), work_(chunkWork) {}

  double Seconds(int chunks) {
    std::atomic<int> next{0};
    std::atomic<unsigned> sink{0};
    double t0 = ::Seconds();
    pool_.Start([&] {
      unsigned mine = 0;
      for (int chunk; (chunk = next.fetch_add(1)) < chunks;) mine ^= work_(chunk);
      sink ^= mine;
    });
    pool_.Wait();
    double seconds = ::Seconds() - t0;
    sink_ ^= sink.load();
    return seconds;
  }

  unsigned Sink() const { return sink_; }

 private:
  WorkerPool pool_;
  unsigned (*work_)(int);
  unsigned sink_ = 0;
};

// The renderer's own work on independent copies: every thread renders a scene of its own, loaded
// apart, with a renderer of its own on one thread and buffers of its own, so that the threads
// share nothing but the modules' code and read-only data. How much sooner n copies are done than
// n copies one after another is what the machine gives this work when the renderer shares
// nothing; a frame's speed-up on n threads is set against it.
class IndependentCopies {
 public:
  // Each copy renders `frames` frames from the scene's first; every copy is loaded from `text`.
  IndependentCopies(const std::string& text, const std::string& path,
                    const ClassDirectory& directory, int copies, int frames)
      : frames_(frames), finish_(copies) {
    for (int i = 0; i < copies; ++i) {
      auto copy = std::make_unique<Copy>();
      Failure error;
      if (!LoadSceneText(text, path, directory, &copy->scene, &error)) {
        std::fprintf(stderr, "bench_render: %s %s\n", path.c_str(), error.message.c_str());
        std::exit(1);
      }
      RenderOptions options;
      options.threads = 1;
      copy->renderer = std::make_unique<Renderer>(options);
      copies_.push_back(std::move(copy));
    }
    for (int i = 0; i < copies; ++i) threads_.emplace_back([this, i] { Loop(i); });
    Seconds(copies);  // every copy's buffers made and its caches warm, on its own thread
  }

  ~IndependentCopies() {
    {
      std::lock_guard<Mutex> lock(mutex_);
      stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // The wall time from the moment the first n copies are all running to the moment the last of
  // them is done.
  double Seconds(int n) {
    {
      std::lock_guard<Mutex> lock(mutex_);
      active_ = n;
      running_ = n;
      arrived_ = 0;
      go_ = false;
      ++generation_;
    }
    started_.notify_all();
    std::unique_lock<Mutex> lock(mutex_);
    finished_.wait(lock, [this] { return running_ == 0; });
    return *std::max_element(finish_.begin(), finish_.begin() + n) - start_;
  }

 private:
  struct Copy {
    Scene scene;
    std::unique_ptr<Renderer> renderer;
  };

  void Loop(int index) {
    Copy& copy = *copies_[index];
    unsigned seen = 0;
    for (;;) {
      {
        std::unique_lock<Mutex> lock(mutex_);
        started_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        if (index >= active_) continue;
      }
      // Waking threads one by one takes a while under Wine: the clock starts once all are up.
      if (arrived_.fetch_add(1) + 1 == active_) {
        start_ = ::Seconds();
        go_ = true;
      }
      while (!go_) YieldProcessor();
      Scene& scene = copy.scene;
      for (int frame = scene.frameStart; frame < scene.frameStart + frames_; ++frame)
        copy.renderer->Recycle(copy.renderer->Render(scene, frame));
      finish_[index] = ::Seconds();
      std::lock_guard<Mutex> lock(mutex_);
      if (--running_ == 0) finished_.notify_all();
    }
  }

  int frames_;
  std::vector<std::unique_ptr<Copy>> copies_;
  std::vector<std::thread> threads_;
  Mutex mutex_;
  ConditionVariable started_, finished_;
  unsigned generation_ = 0;
  int active_ = 0, running_ = 0;
  bool stopping_ = false;
  std::atomic<int> arrived_{0};
  std::atomic<bool> go_{false};
  double start_ = 0;
  std::vector<double> finish_;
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
  double seconds = 1e30, slowest = 0;
  void Take(double s) {
    seconds = std::min(seconds, s);
    slowest = std::max(slowest, s);
  }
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
  Failure error;
  std::string demoText;
  Scene demo, large;
  if (!LoadPlugins(loader, "bench_render")) return 1;
  if (!ReadText(path, &demoText) ||
      !LoadSceneText(demoText, path, directory, &demo, &error)) {
    std::fprintf(stderr, "bench_render: %s %s\n", path.c_str(), error.message.c_str());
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
    std::fprintf(stderr, "bench_render: %s\n", error.message.c_str());
    return 1;
  }

  int cores = CoreCount();
  std::vector<int> counts = {1};
  for (int n = 2; n < cores; n *= 2) counts.push_back(n);
  if (cores > 1) counts.push_back(cores);
  size_t all = counts.size() - 1;

  std::vector<std::unique_ptr<CeilingLoop>> ceilings, throughputCeilings, lookupCeilings;
  // A renderer for each scene and thread count, so that each keeps buffers of its own size.
  std::vector<std::unique_ptr<Renderer>> demoRenderers, largeRenderers;
  for (int n : counts) {
    ceilings.push_back(std::make_unique<CeilingLoop>(n, LatencyBoundChunk));
    throughputCeilings.push_back(std::make_unique<CeilingLoop>(n, ThroughputBoundChunk));
    lookupCeilings.push_back(std::make_unique<CeilingLoop>(n, LookupBoundChunk));
    RenderOptions options;
    options.threads = n;
    demoRenderers.push_back(std::make_unique<Renderer>(options));
    largeRenderers.push_back(std::make_unique<Renderer>(options));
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
  for (size_t i = 0; i < counts.size(); ++i)  // caches warm and buffers made, once
    frames(*demoRenderers[i], demo, 1), frames(*largeRenderers[i], large, 1);
  double shortLoop = ceilings[0]->Seconds(kChunks);
  double largeOne = frames(*largeRenderers[0], large, 1);
  int longChunks = static_cast<int>(kChunks * largeOne / shortLoop);
  int throughputChunks =
      static_cast<int>(kChunks * largeOne / throughputCeilings[0]->Seconds(kChunks));
  int lookupChunks = static_cast<int>(kChunks * largeOne / lookupCeilings[0]->Seconds(kChunks));
  // The same work on copies: the demo's frames as they are, and the large scene at a quarter of
  // its pixels with the same samples, so that a copy for every core stays quick and small.
  nlohmann::json copyJson = largeJson;
  copyJson["image"] = {{"width", 640}, {"height", 360}, {"samples", 16}};
  IndependentCopies demoCopies(demoText, path, directory, cores, demoFrames);
  IndependentCopies largeCopies(copyJson.dump(), largePath, directory, cores, 1);

  double loadBefore = LoadAverage();
  std::vector<Best> ceiling(counts.size()), longCeiling(counts.size()),
      throughputCeiling(counts.size()), lookupCeiling(counts.size()), demoCopy(counts.size()),
      largeCopy(counts.size()), demoFrame(counts.size()), largeFrame(counts.size());
  Best demoCommand[2], largeCommand[2];  // one thread, all cores
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < counts.size(); ++i) {
      ceiling[i].Take(ceilings[i]->Seconds(kChunks));
      demoFrame[i].Take(frames(*demoRenderers[i], demo, demoFrames) / demoFrames);
      demoCopy[i].Take(demoCopies.Seconds(counts[i]));
      longCeiling[i].Take(ceilings[i]->Seconds(longChunks));
      throughputCeiling[i].Take(throughputCeilings[i]->Seconds(throughputChunks));
      lookupCeiling[i].Take(lookupCeilings[i]->Seconds(lookupChunks));
      largeFrame[i].Take(frames(*largeRenderers[i], large, 1));
      largeCopy[i].Take(largeCopies.Seconds(counts[i]));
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
      std::fprintf(stderr, "bench_render: %s\n", error.message.c_str());
      return 1;
    }
  Best shapes[3];
  for (int round = 0; round < rounds; ++round) {
    demoSample.Take(frames(*demoRenderers[0], demo, demoFrames) / (samples * demoFrames));
    for (int s = 0; s < 3; ++s) shapes[s].Take(frames(*demoRenderers[0], spheres[s], 1));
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
  // Waking the renderer's helpers as a frame does, and waiting for the last of them.
  TaskQueue& helpers = demoRenderers[all]->Helpers();
  Mutex wakeMutex;
  ConditionVariable allAwake;
  int asleep = 0;
  double wake = perFrame([&](int) {
    asleep = helpers.Threads();
    for (int i = 0; i < helpers.Threads(); ++i)
      helpers.PostFirst([&] {
        std::lock_guard<Mutex> lock(wakeMutex);
        if (--asleep == 0) allAwake.notify_all();
      });
    std::unique_lock<Mutex> lock(wakeMutex);
    allAwake.wait(lock, [&] { return asleep == 0; });
  });

  // A 1280x720x16 frame's files, each timed alone on one thread, and what the command costs
  // before and after its frames (modules, scene, folder), from a frame of 8x8 pixels.
  RenderedFrame frame = largeRenderers[all]->Render(large, 0);
  Image final = ApplyEffects(large.effects, frame.beauty, frame.gbuffer);
  // A file that was not written would time nothing: the benchmark stops with its error.
  Failure failure;
  auto written = [&failure](bool ok) {
    if (ok) return;
    std::fprintf(stderr, "bench_render: %s\n", failure.message.c_str());
    std::exit(1);
  };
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
  double effectsShared = timed([&] {
    ApplyEffects(large.effects, frame.beauty, frame.gbuffer, &largeRenderers[all]->Helpers());
  });
  double srgb = timed([&] { ToSrgb(frame.beauty, 3); });
  Picture8 beautyPicture = ToSrgb(frame.beauty, 3);
  double png = timed([&] { written(WritePng(file + ".png", beautyPicture, &failure)); });
  double idPictures = timed([&] {
    written(WritePng(file + ".png", IdGrey(frame.gbuffer), &failure));
    written(WritePng(file + ".png", IdFalseColour(frame.gbuffer), &failure));
  });
  double exr = timed([&] {
    written(WriteFrameExr(file + ".exr",
                          {&frame.beauty, &final, &frame.gbuffer, frame.matteKeys.get(), &large,
                           &frame.camera, 0, true},
                          &failure));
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

  // The machine's speed-up at counts[i]: a loop's, or n copies' against one copy alone.
  auto loopSpeedup = [&](const std::vector<Best>& loop, size_t i) {
    return loop[0].seconds / loop[i].seconds;
  };
  auto copiesSpeedup = [&](const std::vector<Best>& copies, size_t i) {
    return counts[i] * copies[0].seconds / copies[i].seconds;
  };
  std::printf("render %s against the machine, %d cores, %d rounds\n", path.c_str(), cores, rounds);
  std::printf("  load average: %.1f before, %.1f after the parallel runs, %.1f at the end\n",
              loadBefore, loadAfterParallel, loadAfter);
  std::printf("  the machine's speed-up: float hashing, latency-bound (short, long) and "
              "throughput-bound (long); table lookups with unpredictable branches (long); the "
              "renderer's own work on independent copies, one a thread (demo, 640x360x16)\n");
  std::printf("  the frames' shares: of the latency-bound hashing, of the lookups, of the "
              "copies\n");
  std::printf("  threads   hashing: short,  long, thrpt  lookups   copies: demo, 640x360   "
              "demo frame (shares)                 1280x720x16 frame (shares)\n");
  double worstDemo = 1e9, worstLarge = 1e9, worstDemoLookups = 1e9, worstLargeLookups = 1e9,
         worstDemoCopies = 1e9, worstLargeCopies = 1e9;
  for (size_t i = 0; i < counts.size(); ++i) {
    double demoSpeedup = demoFrame[0].seconds / demoFrame[i].seconds;
    double largeSpeedup = largeFrame[0].seconds / largeFrame[i].seconds;
    double d = demoSpeedup / loopSpeedup(ceiling, i);
    double l = largeSpeedup / loopSpeedup(longCeiling, i);
    double dl = demoSpeedup / loopSpeedup(lookupCeiling, i);
    double ll = largeSpeedup / loopSpeedup(lookupCeiling, i);
    double dc = demoSpeedup / copiesSpeedup(demoCopy, i);
    double lc = largeSpeedup / copiesSpeedup(largeCopy, i);
    if (i > 0) {
      worstDemo = std::min(worstDemo, d), worstLarge = std::min(worstLarge, l);
      worstDemoLookups = std::min(worstDemoLookups, dl);
      worstLargeLookups = std::min(worstLargeLookups, ll);
      worstDemoCopies = std::min(worstDemoCopies, dc);
      worstLargeCopies = std::min(worstLargeCopies, lc);
    }
    std::printf("  %7d  %13.2fx %5.2fx %5.2fx  %6.2fx  %12.2fx %7.2fx   %6.2f ms %5.2fx "
                "(%.2f, %.2f, %.2f)   %8.1f ms %5.2fx (%.2f, %.2f, %.2f)\n",
                counts[i], loopSpeedup(ceiling, i), loopSpeedup(longCeiling, i),
                loopSpeedup(throughputCeiling, i), loopSpeedup(lookupCeiling, i),
                copiesSpeedup(demoCopy, i), copiesSpeedup(largeCopy, i),
                demoFrame[i].seconds * 1e3, demoSpeedup, d, dl, dc, largeFrame[i].seconds * 1e3,
                largeSpeedup, l, ll, lc);
  }
  std::printf("  one copy alone: the demo's %d frames %.1f ms (the renderer on 1 thread %.1f ms), "
              "a 640x360x16 frame %.1f ms (a quarter of the 1280x720x16 frame on 1 thread: "
              "%.1f ms)\n",
              demoFrames, demoCopy[0].seconds * 1e3, demoFrame[0].seconds * demoFrames * 1e3,
              largeCopy[0].seconds * 1e3, largeFrame[0].seconds / 4 * 1e3);
  // The machine's speed for one thread moves between rounds (other machines' work on the same
  // cores): every speed-up above divides by the fastest.
  std::printf("  one thread, fastest and slowest round: a demo frame %.1f-%.1f ms, a 1280x720x16 "
              "frame %.0f-%.0f ms, the demo command %.0f-%.0f ms\n",
              demoFrame[0].seconds * 1e3, demoFrame[0].slowest * 1e3, largeFrame[0].seconds * 1e3,
              largeFrame[0].slowest * 1e3, demoCommand[0].seconds * 1e3,
              demoCommand[0].slowest * 1e3);
  auto verdict = [](double share, double target) { return share >= target ? "met" : "NOT met"; };
  std::printf("  a frame, worst share of the hashing ceiling (the targets' yardstick): "
              "1280x720x16 %.3f (target 0.93): %s; demo %.3f (target 0.85): %s\n",
              worstLarge, verdict(worstLarge, 0.93), worstDemo, verdict(worstDemo, 0.85));
  std::printf("  a frame, worst share of the lookups (the same targets): 1280x720x16 %.3f "
              "(0.93): %s; demo %.3f (0.85): %s\n",
              worstLargeLookups, verdict(worstLargeLookups, 0.93), worstDemoLookups,
              verdict(worstDemoLookups, 0.85));
  std::printf("  a frame, worst share of the same work on copies (the same targets): "
              "1280x720x16 %.3f (0.93): %s; demo %.3f (0.85): %s\n",
              worstLargeCopies, verdict(worstLargeCopies, 0.93), worstDemoCopies,
              verdict(worstDemoCopies, 0.85));
  // The commands are set against the long hashing loop and against the copies of their scene.
  double demoCommandSpeedup = demoCommand[0].seconds / demoCommand[1].seconds;
  double largeCommandSpeedup = largeCommand[0].seconds / largeCommand[1].seconds;
  double demoShare = demoCommandSpeedup / loopSpeedup(longCeiling, all);
  double largeShare = largeCommandSpeedup / loopSpeedup(longCeiling, all);
  double demoCopiesShare = demoCommandSpeedup / copiesSpeedup(demoCopy, all);
  double largeCopiesShare = largeCommandSpeedup / copiesSpeedup(largeCopy, all);
  double demoLookupsShare = demoCommandSpeedup / loopSpeedup(lookupCeiling, all);
  double largeLookupsShare = largeCommandSpeedup / loopSpeedup(lookupCeiling, all);
  std::printf("  host render, 4 frames and every file: demo %.3f s on 1 thread, %.3f s on %d "
              "(%.2fx; share of the hashing ceiling %.3f, target 0.5: %s; of the lookups %.3f: "
              "%s; of the copies %.3f: %s)\n",
              demoCommand[0].seconds, demoCommand[1].seconds, cores, demoCommandSpeedup,
              demoShare, verdict(demoShare, 0.5), demoLookupsShare,
              verdict(demoLookupsShare, 0.5), demoCopiesShare, verdict(demoCopiesShare, 0.5));
  std::printf("                                         1280x720x16 %.2f s on 1 thread, %.2f s "
              "on %d (%.2fx; share of the hashing ceiling %.3f, target 0.8: %s; of the lookups "
              "%.3f: %s; of the copies %.3f: %s)\n",
              largeCommand[0].seconds, largeCommand[1].seconds, cores, largeCommandSpeedup,
              largeShare, verdict(largeShare, 0.8), largeLookupsShare,
              verdict(largeLookupsShare, 0.8), largeCopiesShare, verdict(largeCopiesShare, 0.8));
  std::printf("  one thread, demo: %.1f ns a sample\n", demoSample.seconds * 1e9);
  std::printf("  one thread, 320x240x1: 100 spheres %.1f ms, 1,000 %.1f ms, 10,000 %.1f ms; "
              "10,000 against 100: %.2fx (target at most 3): %s\n",
              shapes[0].seconds * 1e3, shapes[1].seconds * 1e3, shapes[2].seconds * 1e3,
              shapes[2].seconds / shapes[0].seconds,
              shapes[2].seconds <= 3 * shapes[0].seconds ? "met" : "NOT met");
  std::printf("  per demo frame, timed alone: Update %.2f ms, waking the renderer's %d helpers "
              "and waiting for the last %.2f ms; a demo frame on %d threads %.2f ms\n",
              update * 1e3, helpers.Threads(), wake * 1e3, cores, demoFrame[all].seconds * 1e3);
  std::printf("  a 1280x720x16 frame's files, timed alone on one thread: effects %.0f ms (%.1f ms "
              "on %d), sRGB %.0f ms, a PNG %.0f ms, the two id PNGs %.0f ms, the EXR %.0f ms; the "
              "command without its frames %.0f ms on 1 thread, %.0f ms on %d\n",
              effects * 1e3, effectsShared * 1e3, cores, srgb * 1e3, png * 1e3, idPictures * 1e3,
              exr * 1e3, fixedOne * 1e3, fixed * 1e3, cores);
  // Keeps the loops' results alive.
  return (ceilings[0]->Sink() ^ throughputCeilings[0]->Sink() ^ lookupCeilings[0]->Sink()) == 12345 ? 2 : 0;
}
