// What mattes cost, measured side by side on the demo scene: its frames rendered with shape and
// material coverage as well as the id's against the id's alone (--no-mattes), and the whole
// `host render` command, files included, with and without. The variants take turns in every
// round; each keeps its median. A control, the first variant against itself, shows the noise.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "class_directory.h"
#include "host_paths.h"
#include "median.h"
#include "plugin_loader.h"
#include "render_command.h"
#include "renderer.h"
#include "scene.h"
#include "scene_loader.h"

namespace {

constexpr int kRounds = 9;

void Report(const char* what, double with, double without, double control, double target) {
  double ratio = with / without;
  std::printf("%-34s with %.4f s, without %.4f s: %.3fx (target at most %.2fx: %s; control %.3fx)\n",
              what, with, without, ratio, target, ratio <= target ? "met" : "missed", control);
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : ORVANTI_DEMO_SCENE;
  ClassDirectory directory;
  PluginLoader loader(&directory);
  Failure failure;
  if (!loader.LoadFolder(DefaultPluginFolder(), &failure)) {
    std::fprintf(stderr, "bench_mattes: %s\n", failure.message.c_str());
    return 1;
  }
  Scene scene;
  std::string error;
  if (!LoadSceneFile(path, directory, &scene, &error)) {
    std::fprintf(stderr, "bench_mattes: %s\n", error.c_str());
    return 1;
  }

  // The frames' render: the renderer's own time for each frame, summed over the scene's frames.
  RenderOptions withMattes, withoutMattes;
  withoutMattes.gbuffer.shapeMattes = false;
  Renderer a(withMattes), b(withoutMattes), control(withMattes);
  auto frames = [&](Renderer& renderer) {
    double seconds = 0;
    for (int frame = scene.frameStart; frame <= scene.frameEnd; ++frame)
      seconds += renderer.Render(scene, frame).seconds;
    return seconds;
  };
  frames(a), frames(b), frames(control);
  std::vector<double> ta, tb, tc;
  for (int round = 0; round < kRounds; ++round) {
    ta.push_back(frames(a));
    tb.push_back(frames(b));
    tc.push_back(frames(control));
  }
  std::printf("demo scene %d x %d, %d samples, frames %d to %d, %d threads, %d rounds\n",
              scene.width, scene.height, scene.samples, scene.frameStart, scene.frameEnd,
              a.Threads(), kRounds);
  Report("frames rendered", Median(ta), Median(tb), Median(tc) / Median(ta), 1.15);

  // The whole command, every picture and EXR file written, into a folder of its own.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string out = JoinPath(temp, "bench_mattes_" + std::to_string(GetCurrentProcessId()));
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
