// bench_preview: the time to rebuild the threshold preview (the mask's RenderBitmap into the
// preview bitmap, then the thresholding of every row) against the time of the mask's
// RenderBitmap alone into the same bitmap. Target: the thresholding adds at most 20%.
//
// The two are measured in alternating batches, so that both see the same machine, each first in
// every other pair, and the median batch of each is reported.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "class_directory.h"
#include "host_paths.h"
#include "median.h"
#include "module/orvanti_class_desc.h"
#include "panel/threshold_preview.h"
#include "plugin_loader.h"
#include "texmap.h"
#include "texture/orvanti_tex.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

constexpr int kBatches = 21;
constexpr int kPerBatch = 20;

template <typename F>
double BatchMs(F&& work) {
  double start = Seconds();
  for (int i = 0; i < kPerBatch; ++i) work();
  return (Seconds() - start) * 1e3 / kPerBatch;
}

}  // namespace

int main() {
  DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
  ClassDirectory directory;
  PluginLoader loader(&directory);
  std::string error;
  if (!loader.LoadModule(JoinPath(DefaultPluginFolder(), "stdmaps.dlt"))) {
    std::fprintf(
        stderr, "bench_preview: stdmaps.dlt: %s\n",
        loader.Refusals().empty() ? "not loaded" : loader.Refusals().back().reason.c_str());
    return 1;
  }
  auto* tex = static_cast<OrvantiTex*>(orvantiClassDesc.Create(FALSE));
  if (!tex || !tex->previewBitmap) {
    std::fprintf(stderr, "bench_preview: the texture or its preview could not be made\n");
    return 1;
  }
  // A costly mask and a cheap one: the cheaper the mask, the more the thresholding weighs.
  for (const char* name : {"Noise", "Checker"}) {
    const ClassDirectory::Entry* entry = directory.FindByName(TEXMAP_CLASS_ID, name);
    auto* mask = entry ? static_cast<Texmap*>(entry->desc->Create(FALSE)) : nullptr;
    if (!mask) {
      std::fprintf(stderr, "bench_preview: stdmaps.dlt gives no %s texture\n", name);
      return 1;
    }
    tex->SetSubTexmap(1, mask);
    Interval valid = FOREVER;
    tex->Update(0, valid);

    std::vector<double> rebuild, render;
    auto rebuildBatch = [&] { rebuild.push_back(BatchMs([&] { BuildPreview(*tex, 0); })); };
    auto renderBatch = [&] {
      render.push_back(BatchMs([&] { mask->RenderBitmap(0, tex->previewBitmap, 80.0f, FALSE); }));
    };
    // Each goes first in every other pair, so that neither always runs on what the other warmed.
    for (int b = 0; b < kBatches; ++b) {
      if (b % 2 == 0) {
        rebuildBatch();
        renderBatch();
      } else {
        renderBatch();
        rebuildBatch();
      }
    }
    double rebuildMs = Median(rebuild), renderMs = Median(render);
    double added = (rebuildMs / renderMs - 1.0) * 100.0;
    std::printf("preview %dx%d, mask %s, median of %d batches of %d\n", tex->previewBitmap->Width(),
                tex->previewBitmap->Height(), name, kBatches, kPerBatch);
    std::printf("  mask RenderBitmap alone: %8.3f ms\n", renderMs);
    std::printf("  preview rebuild:         %8.3f ms\n", rebuildMs);
    std::printf("  ratio %.3f: the thresholding adds %.1f%% (target: at most 20%%) %s\n",
                rebuildMs / renderMs, added, added <= 20.0 ? "met" : "NOT MET");
  }
  tex->DeleteThis();
  return 0;
}
