// What mattes cost, measured side by side on the demo scene: its frames rendered with shape and
// material coverage as well as the id's against the id's alone (--no-mattes), and the whole
// `host render` command, files included, with and without. The variants take turns in every
// round. The frames keep each variant's fastest round, the least disturbed by the rest of the
// machine; the command, which writes files, its median. A control, the first variant measured
// again beside itself, shows the noise.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bench_plugins.h"
#include "class_directory.h"
#include "frame_exr.h"
#include "host_paths.h"
#include "median.h"
#include "plugin_loader.h"
#include "render_command.h"
#include "renderer.h"
#include "scene.h"
#include "scene_file.h"

namespace {

constexpr int kRounds = 11;

void Report(const char* what, double with, double without, double control, double target) {
  double ratio = with / without;
  std::printf(
      "%-34s with %.4f s, without %.4f s: %.3fx (target at most %.2fx: %s; control %.3fx)\n", what,
      with, without, ratio, target, ratio <= target ? "met" : "missed", control);
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : ORVANTI_DEMO_SCENE;
  ClassDirectory directory;
  PluginLoader loader(&directory);
  Failure failure;
  if (!LoadPlugins(loader, "bench_mattes")) return 1;
  Scene scene;
  std::vector<MissingClass> missing;
  if (!SceneFile().Read(path, directory, &scene, &missing, SceneUse::kRead, &failure)) {
    std::fprintf(stderr, "bench_mattes: %s\n", failure.message.c_str());
    return 1;
  }

  // The frames' render: the renderer's own time for each frame, summed over the scene's frames.
  // One thread: the cost is the same on every sample, and a machine that others share disturbs
  // one thread far less than all of its cores.
  RenderOptions withMattes, withoutMattes;
  withMattes.threads = withoutMattes.threads = 1;
  withoutMattes.gbuffer.shapeMattes = false;
  Renderer a(withMattes), b(withoutMattes), control(withMattes);
  auto frames = [&](Renderer& renderer) {
    double seconds = 0;
    // Buffers handed back for the next frame, as host render does.
    for (int frame = scene.frameStart; frame <= scene.frameEnd; ++frame) {
      RenderedFrame rendered = renderer.Render(scene, frame);
      seconds += rendered.seconds;
      renderer.Recycle(std::move(rendered));
    }
    return seconds;
  };
  frames(a), frames(b), frames(control);
  std::vector<double> ta, tb, tc;
  for (int round = 0; round < kRounds; ++round) {
    ta.push_back(frames(a));
    tb.push_back(frames(b));
    tc.push_back(frames(control));
  }
  std::printf("demo scene %d x %d, %d samples, frames %d to %d, %d thread%s, %d rounds\n",
              scene.width, scene.height, scene.samples, scene.frameStart, scene.frameEnd,
              a.Threads(), a.Threads() == 1 ? "" : "s", kRounds);
  auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  Report("frames rendered", fastest(ta), fastest(tb), fastest(tc) / fastest(ta), 1.15);

  // One frame's EXR file, the part of the command that mattes make larger.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string out = JoinPath(temp, "bench_mattes_" + std::to_string(GetCurrentProcessId()));
  CreateDirectoryA(out.c_str(), nullptr);
  RenderedFrame ra = a.Render(scene, scene.frameStart), rb = b.Render(scene, scene.frameStart);
  auto exr = [&](const RenderedFrame& r, bool mattes) {
    double start = Seconds();
    Failure failure;
    if (!WriteFrameExr(JoinPath(out, "frame.exr"),
                       {&r.beauty, &r.beauty, &r.gbuffer, r.matteKeys.get(), &scene, &r.camera, 0,
                        mattes},
                       &failure))
      std::fprintf(stderr, "bench_mattes: %s\n", failure.message.c_str());
    return Seconds() - start;
  };
  std::vector<double> ea, eb;
  for (int round = 0; round < kRounds; ++round) {
    ea.push_back(exr(ra, true));
    eb.push_back(exr(rb, false));
  }
  std::printf("one frame's EXR file: with mattes %.4f s, without %.4f s: %.2fx\n", Median(ea),
              Median(eb), Median(ea) / Median(eb));
  FILE* nowhere = std::fopen("NUL", "w");
  auto command = [&](bool mattes) {
    std::vector<std::string> args = {path, "--out", out};
    if (!mattes) args.push_back("--no-mattes");
    double start = Seconds();
    ExitCode code = RunRender(args, nowhere, stderr);
    double seconds = Seconds() - start;
    if (code != ExitCode::kDone) std::fprintf(stderr, "bench_mattes: host render failed\n");
    return seconds;
  };
  command(true), command(false);
  std::vector<double> ca, cb, cc;
  for (int round = 0; round < kRounds; ++round) {
    ca.push_back(command(true));
    cb.push_back(command(false));
    cc.push_back(command(true));
  }
  Report("host render, files included", Median(ca), Median(cb), Median(cc) / Median(ca), 1.5);
  std::fclose(nowhere);
  return 0;
}
