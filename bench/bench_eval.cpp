// The cost of the Orvanti texture's evaluation, measured side by side in one run on the same
// samples, through the real plug-in modules as the host loads them:
// - Orvanti(map, mask) against calling the same map's and mask's evaluation directly, with cheap
//   procedural maps of stdmaps.dlt, where the texture's own cost shows most;
// - Orvanti with empty slots against a constant texture.
// The first pair is also shown against the least that a texture of its kind can do: a texture
// of this program's own that makes the same one more call, with the same calling convention,
// and one compare, and checks no slot. What separates Orvanti from it is the texture's own
// work; what separates it from the direct calls is the price of the call itself. Each variant
// runs in many short interleaved rounds and keeps its best round, so that a disturbance of a
// shared machine in one round does not decide the ratio.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "class_desc.h"
#include "class_directory.h"
#include "host_paths.h"
#include "param_block.h"
#include "plugin_loader.h"
#include "texmap.h"

namespace {

constexpr int kGrid = 128;  // samples along each of u and v
constexpr int kRounds = 101;

class BenchShadeContext : public ShadeContext {
 public:
  Point3 uvw;
  TimeValue CurTime() override { return 0; }
  Point3 UVW(int) override { return uvw; }
  Point3 P() override { return uvw; }
};

// The cheapest texture there is: the baseline of the empty Orvanti.
class ConstantTexmap : public Texmap {
 public:
  AColor colour{1, 1, 1, 1};
  void DeleteThis() override { delete this; }
  AColor EvalColor(ShadeContext&) override { return colour; }
};

// One more call and one compare, and nothing else: the mask's and the map's evaluation from a
// texture's EvalColor, called as the host calls Orvanti's, tagging the sample when the mask is
// above the threshold. It checks no slot and has no id of its own.
class CallAndCompareTexmap : public Texmap {
 public:
  Texmap* map;
  Texmap* mask;
  float threshold = 0.75f;  // Orvanti's default
  int materialId = 5;
  CallAndCompareTexmap(Texmap* map, Texmap* mask) : map(map), mask(mask) {}
  void DeleteThis() override { delete this; }
  AColor EvalColor(ShadeContext& sc) override {
    float m = mask->EvalMono(sc);
    AColor colour = map->EvalColor(sc);
    if (m > threshold) sc.out.gbufId = materialId;
    return colour;
  }
};

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// One pass over the samples; `shade` evaluates one sample. The sum keeps every result alive,
// alpha too, which carries the mask's value where the two evaluations are called directly: the
// direct side then waits for that value as a texture that compares it must.
template <typename Shade>
double Pass(const std::vector<Point3>& samples, Shade shade, double* sum) {
  BenchShadeContext sc;
  double total = 0;
  double start = Seconds();
  for (const Point3& uvw : samples) {
    sc.uvw = uvw;
    sc.out.gbufId = 0;
    AColor c = shade(sc);
    total += c.r + c.g + c.b + c.a + sc.out.gbufId;
  }
  double elapsed = Seconds() - start;
  *sum += total;
  return elapsed;
}

// One way of shading a sample, measured by its best pass. `shade` is the caller's lambda, which
// Pass calls inline, so that every variant pays the same loop and nothing more.
struct Variant {
  const char* name;
  double (*run)(const void* shade, const std::vector<Point3>& samples, double* sum);
  const void* shade;
  double best = 1e30;
};

template <typename Shade>
Variant MakeVariant(const char* name, const Shade& shade) {
  return {name,
          [](const void* f, const std::vector<Point3>& samples, double* sum) {
            return Pass(samples, *static_cast<const Shade*>(f), sum);
          },
          &shade};
}

Texmap* Make(const ClassDirectory& directory, const char* name) {
  const ClassDirectory::Entry* entry = directory.FindByName(TEXMAP_CLASS_ID, name);
  return entry ? static_cast<Texmap*>(entry->desc->Create(FALSE)) : nullptr;
}

// Sets the int parameter of `tex` that is called `name`.
void SetInt(Texmap* tex, const char* name, int value) {
  IParamBlock2* pb = tex->GetParamBlock(0);
  ParamBlockDesc2* pbd = pb->GetDesc();
  for (int i = 0; i < pbd->Count(); ++i)
    if (std::strcmp(pbd->GetParamDef(i).internalName, name) == 0)
      pb->SetValue(pbd->GetParamDef(i).id, 0, value);
}

struct Subjects {
  Texmap* map;
  Texmap* mask;
  Texmap* orvanti;       // map and mask in its slots
  Texmap* emptyOrvanti;  // no sub-textures
  Texmap* constant;
  Texmap* noiseMap;  // fractal noise of 4 octaves: a map of more usual cost
  Texmap* noiseMask;
  Texmap* noiseOrvanti;    // the two noises in its slots
  Texmap* callAndCompare;  // map and mask, without Orvanti's slots; made once they are
};

void Report(const char* what, const Variant& subject, const Variant& baseline, double target,
            double perSample) {
  double ratio = subject.best / baseline.best;
  printf("%s\n  %-36s %7.2f ns a sample\n  %-36s %7.2f ns a sample\n  ratio %.3f", what,
         subject.name, subject.best * perSample, baseline.name, baseline.best * perSample, ratio);
  if (target > 0)
    printf(" (target <= %.2f): %s\n", target, ratio <= target ? "met" : "MISSED");
  else
    printf(" (for comparison)\n");
}

}  // namespace

int main() {
  ClassDirectory directory;
  PluginLoader loader(&directory);
  Failure failure;
  if (!loader.LoadFolder(DefaultPluginFolder(), &failure)) {
    fprintf(stderr, "bench_eval: %s\n", failure.message.c_str());
    return 1;
  }
  Subjects s{Make(directory, "Checker"), Make(directory, "Gradient"), Make(directory, "Orvanti"),
             Make(directory, "Orvanti"), new ConstantTexmap,          Make(directory, "Noise"),
             Make(directory, "Noise"),   Make(directory, "Orvanti"), nullptr};
  if (!s.map || !s.mask || !s.orvanti || !s.emptyOrvanti || !s.noiseMap || !s.noiseMask ||
      !s.noiseOrvanti) {
    fprintf(stderr, "bench_eval: the Orvanti, Checker, Gradient and Noise classes must be in %s\n",
            DefaultPluginFolder().c_str());
    return 1;
  }
  s.orvanti->SetSubTexmap(0, s.map);
  s.orvanti->SetSubTexmap(1, s.mask);
  s.callAndCompare = new CallAndCompareTexmap(s.map, s.mask);
  SetInt(s.noiseMask, "seed", 7);  // another pattern than the map's
  s.noiseOrvanti->SetSubTexmap(0, s.noiseMap);
  s.noiseOrvanti->SetSubTexmap(1, s.noiseMask);
  Interval valid = FOREVER;
  for (Texmap* tex : {s.orvanti, s.emptyOrvanti, s.noiseOrvanti}) tex->Update(0, valid);

  std::vector<Point3> samples;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i)
      samples.emplace_back((i + 0.5f) / kGrid, (j + 0.5f) / kGrid, 0.0f);

  // Every texture pointer is captured by value, so that each variant reaches its textures the
  // same way, as a renderer that holds them does.
  auto evalColor = [](Texmap* tex) { return [tex](ShadeContext& sc) { return tex->EvalColor(sc); }; };
  auto monoThenColour = [](Texmap* mask, Texmap* map) {
    return [map, mask](ShadeContext& sc) {
      float m = mask->EvalMono(sc);
      AColor colour = map->EvalColor(sc);
      colour.a += m;
      return colour;
    };
  };
  auto orvanti = evalColor(s.orvanti);
  auto direct = monoThenColour(s.mask, s.map);
  auto callAndCompare = evalColor(s.callAndCompare);
  auto noiseOrvanti = evalColor(s.noiseOrvanti);
  auto noiseDirect = monoThenColour(s.noiseMask, s.noiseMap);
  auto empty = evalColor(s.emptyOrvanti);
  auto constant = evalColor(s.constant);
  Variant variants[] = {
      MakeVariant("Orvanti(Checker, Gradient)", orvanti),
      MakeVariant("Gradient mono, then Checker colour", direct),
      MakeVariant("one more call and one compare", callAndCompare),
      MakeVariant("Orvanti with empty slots", empty),
      MakeVariant("a constant texture", constant),
      MakeVariant("Orvanti(Noise, Noise)", noiseOrvanti),
      MakeVariant("Noise mono, then Noise colour", noiseDirect),
  };

  double sum = 0;
  for (Variant& v : variants) v.run(v.shade, samples, &sum);  // warm up
  for (int round = 0; round < kRounds; ++round)
    for (Variant& v : variants) v.best = std::min(v.best, v.run(v.shade, samples, &sum));

  double perSample = 1e9 / static_cast<double>(samples.size());
  printf("bench_eval: %zu samples, best of %d interleaved rounds (checksum %.0f)\n", samples.size(),
         kRounds, sum);
  printf("bench_eval: the modules were built as %s\n", ORVANTI_BUILD_TYPE);
  if (std::strcmp(ORVANTI_BUILD_TYPE, "Debug") == 0)
    printf(
        "bench_eval: a Debug build is not optimised: its figures measure the compiler, not "
        "the design\n");
  Report("EvalColor of Orvanti with its map and mask, against the two evaluations directly",
         variants[0], variants[1], 1.10, perSample);
  Report("The same, against a texture that makes one more call and one compare, and nothing else",
         variants[0], variants[2], 0, perSample);
  Report("That texture, against the two evaluations directly: the price of the call itself",
         variants[2], variants[1], 0, perSample);
  Report("EvalColor of Orvanti with empty slots, against a constant texture", variants[3],
         variants[4], 1.05, perSample);
  Report("For comparison, Orvanti with fractal noises of four octaves as map and mask", variants[5],
         variants[6], 0, perSample);

  s.orvanti->DeleteThis();  // and with it map and mask
  s.emptyOrvanti->DeleteThis();
  s.noiseOrvanti->DeleteThis();
  s.constant->DeleteThis();
  s.callAndCompare->DeleteThis();
  return 0;
}
