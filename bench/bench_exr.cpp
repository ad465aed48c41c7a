// What the EXR's compression costs and saves: the demo's first frame at 1280x720 with 16 samples
// a pixel, its EXR written on one thread with each compression and zlib level, against the
// default (ZIP, level 1). The variants take turns in every round; each keeps its median. A
// control, the default measured again beside itself, shows the noise.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_clock.h"
#include "bench_plugins.h"
#include "class_directory.h"
#include "effects.h"
#include "frame_exr.h"
#include "host_paths.h"
#include "json_reader.h"
#include "median.h"
#include "plugin_loader.h"
#include "renderer.h"
#include "scene.h"

namespace {

// The loop in main counts from 0 through this number, so each variant is written eight times and
// keeps seven timings.
constexpr int kRounds = 7;

// One way of writing the file and what it cost: `seconds` gains an entry per timed round, while
// `bytes` is overwritten by each write and ends as the last file's size.
struct Variant {
  const char* what;
  ExrCompression compression;
  int level;
  std::vector<double> seconds;
  uint64_t bytes = 0;
};

// Joins the two 32-bit halves of the size: high 1 and low 0 give 4,294,967,296. The cast has to
// come before the shift, since shifting a 32-bit value by 32 is undefined. A failed query returns
// 0, the same as an empty file.
uint64_t FileBytes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : ORVANTI_DEMO_SCENE;
  ClassDirectory directory;
  PluginLoader loader(&directory);
  Failure failure;
  if (!LoadPlugins(loader, "bench_exr")) return 1;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text comes back as a discarded value. A file that could not be
  // opened leaves the text empty and ends in the same branch.
  nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded()) {
    std::fprintf(stderr, "bench_exr: %s: cannot read the scene\n", path.c_str());
    return 1;
  }
  // Replaces the whole `image` object, so other keys the scene had there are dropped.
  json["image"] = {{"width", 1280}, {"height", 720}, {"samples", 16}};
  Scene scene;
  Failure error;
  if (!LoadSceneText(json.dump(), path, directory, &scene, &error)) {
    std::fprintf(stderr, "bench_exr: %s\n", error.message.c_str());
    return 1;
  }
  // Rendered once, outside the timing: every variant then writes the same pixels, and only the
  // writing differs.
  RenderedFrame frame = RenderFrame(scene, scene.frameStart, RenderOptions());
  Image final = ApplyEffects(scene.effects, frame.beauty, frame.gbuffer);

  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps two runs at the same time from writing over each other's file.
  std::string file = JoinPath(temp, "bench_exr_" + std::to_string(GetCurrentProcessId()) + ".exr");
  std::vector<Variant> variants = {
      {"zip, level 1 (the default)", ExrCompression::kZip, 1},
      {"zip, level 6 (zlib's default)", ExrCompression::kZip, 6},
      {"zip, level 9", ExrCompression::kZip, 9},
      {"zips, level 1", ExrCompression::kZips, 1},
      {"zips, level 6", ExrCompression::kZips, 6},
      {"none", ExrCompression::kNone, 1},
      {"control: zip, level 1 again", ExrCompression::kZip, 1},
  };
  for (int round = 0; round <= kRounds; ++round) {
    for (Variant& v : variants) {
      ExrWriting writing;
      writing.compression = v.compression;
      writing.zlibLevel = v.level;
      double start = Seconds();
      if (!WriteFrameExr(file,
                         {&frame.beauty, &final, &frame.gbuffer, frame.matteKeys.get(), &scene,
                          &frame.camera, scene.frameStart, true, writing},
                         &failure)) {
        std::fprintf(stderr, "bench_exr: %s\n", failure.message.c_str());
        return 1;
      }
      // The clock is read before FileBytes, so the size query is not timed; the figure covers the
      // whole WriteFrameExr call.
      if (round > 0) v.seconds.push_back(Seconds() - start);  // the first round warms up
      v.bytes = FileBytes(file);
    }
  }
  DeleteFileA(file.c_str());

  std::printf("the EXR of %s's frame %d at %d x %d, %d samples, on one thread, %d rounds "
              "(medians)\n",
              path.c_str(), scene.frameStart, scene.width, scene.height, scene.samples, kRounds);
  // The default must stay first in `variants`, as both comparisons divide by it: 30 ms against its
  // 20 ms prints 1.50x.
  const Variant& base = variants[0];
  double baseSeconds = Median(base.seconds);
  for (const Variant& v : variants) {
    double seconds = Median(v.seconds);
    std::printf("  %-30s %7.2f MB (%5.1f%% of the default's)  %7.1f ms (%.2fx the default's)\n",
                v.what, v.bytes / 1e6, 100.0 * v.bytes / base.bytes, seconds * 1e3,
                seconds / baseSeconds);
  }
  return 0;
}
