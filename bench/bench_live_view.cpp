// bench_live_view: the editor's render view on the demo scene, through its windows.
// - Latency: from a threshold typed into the rollup until the paint of the first pass that shows
//   it has returned; that pass is a quarter of the size with one sample a pixel. Target: at most
//   50 ms at 320x240; the figure at 1280x720 is reported.
// - The finished frame: from the same change until the last pass is on screen, against the frame
//   rendered and its effects applied as host render --threads N-1 does it, on a renderer kept
//   from frame to frame. Target: at most 1.2 times.
// The two sides take turns, round by round, so that both see the same machine; medians.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "class_directory.h"
#include "effects.h"
#include "fixtures/control_input.h"
#include "host_paths.h"
#include "live_view.h"
#include "material_editor.h"
#include "median.h"
#include "open_scene.h"
#include "renderer.h"
#include "resource.h"
#include "scene.h"
#include "test_files.h"
#include "texmap.h"

namespace {

// Dispatches messages one at a time until `done` holds after one of them, so that the clock stops
// at the message that did it rather than after the others that waited behind it.
template <typename Done>
bool DispatchUntil(Done done) {
  double start = Seconds();
  MSG msg;
  while (!done()) {
    if (Seconds() - start > 120) return false;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
  }
  return true;
}

template <typename Done>
bool PumpUntil(MaterialEditor& editor, Done done) {
  double start = Seconds();
  while (!done()) {
    if (Seconds() - start > 120) return false;
    editor.PumpMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  return true;
}

// The demo's text with another picture size.
std::string DemoAt(const std::string& demo, int width, int height) {
  std::string text = demo;
  std::string from = "\"width\": 320, \"height\": 240";
  size_t at = text.find(from);
  if (at == std::string::npos) return "";
  text.replace(at, from.size(),
               "\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height));
  return text;
}

bool Measure(const std::string& path, const char* label, int rounds) {
  OpenedScene opened;
  Failure failure;
  if (!opened.Open(path, stderr, &failure, SceneUse::kWriteBack)) {
    std::fprintf(stderr, "bench_live_view: %s\n", failure.message.c_str());
    return false;
  }
  OfferClassesToPanels(&opened.directory);
  Scene& scene = opened.scene;
  MaterialEditor editor;
  Failure error;
  if (!editor.OpenScene(&scene, &opened.file, scene.FindTexture("tagger"), &error)) {
    std::fprintf(stderr, "bench_live_view: %s\n", error.message.c_str());
    return false;
  }
  // The editor's handling of the same typing without the view, for the share that is its own.
  std::vector<double> aloneMs;
  for (int round = 0; round < rounds; ++round) {
    double start = Seconds();
    TypeInto(GetDlgItem(editor.FirstPage(), IDC_THRESH_EDIT), round % 2 ? "0.5" : "0.4");
    editor.PumpMessages();
    aloneMs.push_back((Seconds() - start) * 1e3);
  }
  if (!editor.OpenLiveView(&error)) {
    std::fprintf(stderr, "bench_live_view: %s\n", error.message.c_str());
    return false;
  }
  LiveView& view = *editor.Live();
  int threads = view.Render().Threads();
  if (!PumpUntil(editor, [&] { return view.Finished(); })) return false;
  Renderer renderer([&] {
    RenderOptions options;
    options.threads = threads;
    return options;
  }());

  std::vector<double> typedMs, readyMs, firstMs, finishedMs, renderMs;
  int firstPassNumber = 0;
  for (int round = 0; round < rounds; ++round) {
    // The view: a new threshold, its first pass painted, then its last pass on screen.
    // Counted, not held: a pass held here could not give its buffers to the next of its size.
    int shownBefore = view.PassesShown();
    double start = Seconds();
    auto typingAt = std::chrono::steady_clock::now();
    TypeInto(GetDlgItem(editor.FirstPage(), IDC_THRESH_EDIT), round % 2 ? "0.5" : "0.4");
    double typed = Seconds();
    typedMs.push_back((typed - start) * 1e3);
    // Painted once the view took the pass and its window has nothing left to paint; the editor's
    // own paints of the change may come later.
    if (!DispatchUntil([&] {
          return view.PassesShown() > shownBefore && !GetUpdateRect(view.Window(), nullptr, FALSE);
        }))
      return false;
    firstMs.push_back((Seconds() - start) * 1e3);
    readyMs.push_back(
        std::chrono::duration<double, std::milli>(view.Shown()->ready - typingAt).count());
    firstPassNumber = std::max(firstPassNumber, view.Shown()->number);
    if (!PumpUntil(editor, [&] { return view.Finished(); })) return false;
    // From the view's start again to its last pass ready: the render and effects of its passes.
    finishedMs.push_back(
        std::chrono::duration<double, std::milli>(view.Shown()->ready - view.Shown()->started)
            .count());

    // The frame as host render makes it, render and effects.
    start = Seconds();
    RenderedFrame frame = renderer.Render(scene, editor.Frame());
    Image final = ApplyEffects(scene.effects, frame.beauty, frame.gbuffer, &renderer.Helpers());
    renderMs.push_back((Seconds() - start) * 1e3);
    renderer.Recycle(std::move(frame));
  }
  editor.Close();

  // The passes alone, with no window to show them: what the view's own thread adds.
  std::vector<double> passesMs, aloneRenderMs;
  {
    ProgressiveRender passes(&scene, renderer.Threads(), nullptr);
    for (int round = 0; round < rounds; ++round) {
      scene.Update(FrameTime(0));
      passes.Start(0);
      // Nothing held while they render, and the last given back as the view does, so that the
      // passes of the next round find their buffers.
      while (passes.Running()) Sleep(1);
      std::shared_ptr<const ViewPass> shown = passes.Shown();
      if (!shown || !shown->Finished()) return false;
      passesMs.push_back(
          std::chrono::duration<double, std::milli>(shown->ready - shown->started).count());
      passes.GiveBack(std::move(shown));
      double start = Seconds();
      RenderedFrame frame = renderer.Render(scene, 0);
      Image final = ApplyEffects(scene.effects, frame.beauty, frame.gbuffer, &renderer.Helpers());
      aloneRenderMs.push_back((Seconds() - start) * 1e3);
      renderer.Recycle(std::move(frame));
    }
  }
  double first = Median(firstMs), finished = Median(finishedMs), rendered = Median(renderMs);
  std::printf("%s on %d threads, medians of %d rounds:\n", label, threads, rounds);
  std::printf(
      "  threshold typed to its first pass painted: %.1f ms (the pass painted first: %s);"
      " the editor's own handling of the typing: %.1f ms; the pass ready: %.1f ms\n",
      first, firstPassNumber == 1 ? "always pass 1" : "a later one at times", Median(typedMs),
      Median(readyMs));
  std::printf("  the editor's handling of the typing and its messages, without the view: %.1f ms\n",
              Median(aloneMs));
  std::printf("  the view's passes, from its start to the last one ready: %.1f ms; host render's"
              " frame and effects: %.1f ms; "
              "ratio %.2f\n",
              finished, rendered, finished / rendered);
  std::printf("  the passes alone, without the windows: %.1f ms against %.1f ms; ratio %.2f\n",
              Median(passesMs), Median(aloneRenderMs), Median(passesMs) / Median(aloneRenderMs));
  OfferClassesToPanels(nullptr);
  return true;
}

}  // namespace

int main() {
  std::string demo = ReadFile(ORVANTI_DEMO_SCENE);
  std::string folder = JoinPath(ExeFolder(), "bench_live_view");
  CreateDirectoryA(folder.c_str(), nullptr);
  // A small frame's rounds take milliseconds: many of them, so that their median spans the
  // seconds over which the rest of the machine comes and goes.
  struct Size {
    int width, height;
    const char* label;
    int rounds;
  };
  bool ok = true;
  for (Size size :
       {Size{320, 240, "the demo at 320x240", 60}, Size{1280, 720, "the demo at 1280x720", 15}}) {
    std::string text = DemoAt(demo, size.width, size.height);
    std::string path = JoinPath(folder, "demo_" + std::to_string(size.width) + ".json");
    if (text.empty()) {
      std::fprintf(stderr, "bench_live_view: %s has no 320x240 picture size\n", ORVANTI_DEMO_SCENE);
      return 1;
    }
    WriteFile(path, text);
    ok = Measure(path, size.label, size.rounds) && ok;
  }
  return ok ? 0 : 1;
}
