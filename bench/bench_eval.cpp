// The cost of the Orvanti texture's evaluation, measured side by side in one run on the same
// samples, through the real plug-in modules as the host loads them:
// - Orvanti(map, mask) against the floor of its kind: a texture of bench_floor.dll, built as the
//   module is and reached across the same kind of DLL boundary, that calls the mask and the map
//   once each and makes one compare, and checks no slot. What separates Orvanti from it is the
//   texture's own work;
// - the same against the map's and mask's evaluation called directly, with cheap procedural maps
//   of stdmaps.dlt, where the texture's own cost shows most; the floor against the direct calls
//   is the price of the call itself;
// - Orvanti with empty slots against a constant texture.
// Each variant runs in interleaved rounds; a round keeps each variant's best pass, and a ratio is
// the median of its rounds, so that a disturbance of a shared machine in one round does not
// decide it.
//
// `bench_eval --control DIR` measures, in each round, the filled path of another build's module
// beside this one's: DIR is that build's bin folder, with its SDK DLLs and plugins/. The control
// runs as a copy of this program and of bench_floor.dll in DIR, so that it loads that build's
// SDK and modules and measures them against the same floor.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_plugins.h"
#include "class_desc.h"
#include "class_directory.h"
#include "host_paths.h"
#include "median.h"
#include "param_block.h"
#include "plugin_loader.h"
#include "texmap.h"
#include "utf8.h"

namespace {

constexpr int kGrid = 128;   // samples along each of u and v
constexpr int kRounds = 11;  // the ratios are medians of these
constexpr int kPasses = 15;  // a round keeps each variant's best pass
constexpr const char* kControlProgram = "bench_eval_control.exe";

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

// One way of shading a sample: its best pass in the round going on. `shade` is the caller's
// lambda, which Pass calls inline, so that every variant pays the same loop and nothing more.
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

// One round: every variant's best of kPasses interleaved passes.
void Round(std::vector<Variant>& variants, const std::vector<Point3>& samples, double* sum) {
  for (Variant& v : variants) v.best = 1e30;
  for (int pass = 0; pass < kPasses; ++pass)
    for (Variant& v : variants) v.best = std::min(v.best, v.run(v.shade, samples, sum));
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

// The floor texture of bench_floor.dll beside this program, over map and mask; null with a
// message when it cannot be had.
Texmap* MakeFloor(Texmap* map, Texmap* mask) {
  std::string path = JoinPath(ExeFolder(), "bench_floor.dll");
  HMODULE dll = LoadLibraryW(Widen(path).c_str());
  using Maker = Texmap* (*)(Texmap*, Texmap*);
  auto make =
      dll ? reinterpret_cast<Maker>(reinterpret_cast<void*>(GetProcAddress(dll, "MakeFloorTexmap")))
          : nullptr;
  Texmap* floor = make ? make(map, mask) : nullptr;
  if (!floor) fprintf(stderr, "bench_eval: no floor texture from %s\n", path.c_str());
  return floor;
}

// The control's filled path against its floor, one round in a copy of this program in `dir`;
// a negative value when it could not be measured.
double ControlRound(const std::string& dir) {
  std::string result = JoinPath(dir, "bench_eval_control.txt");
  DeleteFileW(Widen(result).c_str());
  std::wstring command = L"\"" + Widen(JoinPath(dir, kControlProgram)) + L"\" --filled-round \"" +
                         Widen(result) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, Widen(dir).c_str(),
                      &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  double ratio = -1;
  if (FILE* f = _wfopen(Widen(result).c_str(), L"r")) {
    if (fscanf(f, "%lf", &ratio) != 1) ratio = -1;
    fclose(f);
  }
  return ratio;
}

// Puts this program and the floor into the control's folder.
bool InstallControl(const std::string& dir) {
  for (const char* name : {"bench_floor.dll", "bench_eval.exe"}) {
    std::string to =
        JoinPath(dir, std::strcmp(name, "bench_eval.exe") == 0 ? kControlProgram : name);
    if (!CopyFileW(Widen(JoinPath(ExeFolder(), name)).c_str(), Widen(to).c_str(), FALSE)) {
      fprintf(stderr, "bench_eval: cannot copy %s to %s\n", name, to.c_str());
      return false;
    }
  }
  return true;
}

struct Ratio {
  const char* what;
  int subject, baseline;  // variants
  double target;          // 0: for comparison
  std::vector<double> rounds;
};

void Report(const Ratio& r, const std::vector<Variant>& variants,
            const std::vector<std::vector<double>>& bestByRound, double perSample) {
  std::vector<double> subject, baseline;
  for (const std::vector<double>& best : bestByRound) {
    subject.push_back(best[r.subject]);
    baseline.push_back(best[r.baseline]);
  }
  double ratio = Median(r.rounds);
  auto [low, high] = std::minmax_element(r.rounds.begin(), r.rounds.end());
  printf(
      "%s\n  %-36s %7.2f ns a sample\n  %-36s %7.2f ns a sample\n  ratio %.3f (rounds %.3f to "
      "%.3f)",
      r.what, variants[r.subject].name, Median(subject) * perSample, variants[r.baseline].name,
      Median(baseline) * perSample, ratio, *low, *high);
  if (r.target > 0)
    printf(" (target <= %.2f): %s\n", r.target, ratio <= r.target ? "met" : "MISSED");
  else
    printf(" (for comparison)\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string controlDir, filledRoundFile;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--control") == 0)
      controlDir = argv[i + 1];
    else if (std::strcmp(argv[i], "--filled-round") == 0)
      filledRoundFile = argv[i + 1];
  }
  if (argc % 2 == 0 || (argc > 1 && controlDir.empty() && filledRoundFile.empty())) {
    fprintf(stderr, "usage: bench_eval [--control BIN_FOLDER_OF_ANOTHER_BUILD]\n");
    return 2;
  }
  ClassDirectory directory;
  PluginLoader loader(&directory);
  if (!LoadPlugins(loader, "bench_eval")) return 1;
  Texmap* map = Make(directory, "Checker");
  Texmap* mask = Make(directory, "Gradient");
  Texmap* orvanti = Make(directory, "Orvanti");
  Texmap* emptyOrvanti = Make(directory, "Orvanti");
  Texmap* noiseMap =
      Make(directory, "Noise");  // fractal noise of 4 octaves: a map of more usual cost
  Texmap* noiseMask = Make(directory, "Noise");
  Texmap* noiseOrvanti = Make(directory, "Orvanti");
  if (!map || !mask || !orvanti || !emptyOrvanti || !noiseMap || !noiseMask || !noiseOrvanti) {
    fprintf(stderr, "bench_eval: the Orvanti, Checker, Gradient and Noise classes must be in %s\n",
            DefaultPluginFolder().c_str());
    return 1;
  }
  orvanti->SetSubTexmap(0, map);
  orvanti->SetSubTexmap(1, mask);
  Texmap* floor = MakeFloor(map, mask);
  if (!floor) return 1;
  Texmap* constant = new ConstantTexmap;
  SetInt(noiseMask, "seed", 7);  // another pattern than the map's
  noiseOrvanti->SetSubTexmap(0, noiseMap);
  noiseOrvanti->SetSubTexmap(1, noiseMask);
  Interval valid = FOREVER;
  for (Texmap* tex : {orvanti, emptyOrvanti, noiseOrvanti}) tex->Update(0, valid);

  std::vector<Point3> samples;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i)
      samples.emplace_back((i + 0.5f) / kGrid, (j + 0.5f) / kGrid, 0.0f);

  // Every texture pointer is captured by value, so that each variant reaches its textures the
  // same way, as a renderer that holds them does.
  auto evalColor = [](Texmap* tex) {
    return [tex](ShadeContext& sc) { return tex->EvalColor(sc); };
  };
  auto monoThenColour = [](Texmap* mask, Texmap* map) {
    return [map, mask](ShadeContext& sc) {
      float m = mask->EvalMono(sc);
      AColor colour = map->EvalColor(sc);
      colour.a += m;
      return colour;
    };
  };
  auto filled = evalColor(orvanti);
  auto floorCall = evalColor(floor);
  auto direct = monoThenColour(mask, map);
  auto empty = evalColor(emptyOrvanti);
  auto constantCall = evalColor(constant);
  auto noiseFilled = evalColor(noiseOrvanti);
  auto noiseDirect = monoThenColour(noiseMask, noiseMap);
  enum { kFilled, kFloor, kDirect, kEmpty, kConstant, kNoiseFilled, kNoiseDirect };
  std::vector<Variant> variants = {
      MakeVariant("Orvanti(Checker, Gradient)", filled),
      MakeVariant("the floor: two calls and a compare", floorCall),
      MakeVariant("Gradient mono, then Checker colour", direct),
      MakeVariant("Orvanti with empty slots", empty),
      MakeVariant("a constant texture", constantCall),
      MakeVariant("Orvanti(Noise, Noise)", noiseFilled),
      MakeVariant("Noise mono, then Noise colour", noiseDirect),
  };

  double sum = 0;
  if (!filledRoundFile.empty()) {
    // One round of the filled path against the floor, for the build that runs the control.
    std::vector<Variant> pair = {variants[kFilled], variants[kFloor]};
    Round(pair, samples, &sum);
    FILE* f = fopen(filledRoundFile.c_str(), "w");
    if (!f || fprintf(f, "%.6f\n", pair[0].best / pair[1].best) < 0 || fclose(f) != 0) return 1;
    return 0;
  }
  if (!controlDir.empty() && !InstallControl(controlDir)) return 1;

  std::vector<Ratio> ratios = {
      {"EvalColor of Orvanti with its map and mask, against the floor of its kind",
       kFilled,
       kFloor,
       1.03,
       {}},
      {"The same, against the two evaluations directly", kFilled, kDirect, 1.10, {}},
      {"The floor, against the two evaluations directly: the price of the call itself",
       kFloor,
       kDirect,
       0,
       {}},
      {"EvalColor of Orvanti with empty slots, against a constant texture",
       kEmpty,
       kConstant,
       1.05,
       {}},
      {"For comparison, Orvanti with fractal noises of four octaves as map and mask",
       kNoiseFilled,
       kNoiseDirect,
       0,
       {}},
  };
  std::vector<std::vector<double>> bestByRound;
  std::vector<double> control;
  for (Variant& v : variants) v.run(v.shade, samples, &sum);  // warm up
  for (int round = 0; round < kRounds; ++round) {
    Round(variants, samples, &sum);
    std::vector<double> best;
    for (const Variant& v : variants) best.push_back(v.best);
    bestByRound.push_back(best);
    for (Ratio& r : ratios) r.rounds.push_back(best[r.subject] / best[r.baseline]);
    if (!controlDir.empty()) control.push_back(ControlRound(controlDir));
  }

  double perSample = 1e9 / static_cast<double>(samples.size());
  printf(
      "bench_eval: %zu samples, medians of %d interleaved rounds of the best of %d passes "
      "(checksum %.0f)\n",
      samples.size(), kRounds, kPasses, sum);
  printf("bench_eval: the modules and the floor were built as %s\n", ORVANTI_BUILD_TYPE);
  if (std::strcmp(ORVANTI_BUILD_TYPE, "Debug") == 0)
    printf(
        "bench_eval: a Debug build is not optimised: its figures measure the compiler, not "
        "the design\n");
  for (const Ratio& r : ratios) Report(r, variants, bestByRound, perSample);
  if (!controlDir.empty()) {
    if (std::count_if(control.begin(), control.end(), [](double v) { return v < 0; })) {
      fprintf(stderr, "bench_eval: the control in %s could not be measured\n", controlDir.c_str());
      return 1;
    }
    auto [low, high] = std::minmax_element(control.begin(), control.end());
    printf(
        "The control: the module of %s, its filled path against the same floor, in turns with "
        "the rounds above\n  ratio %.3f (rounds %.3f to %.3f) (for comparison)\n",
        controlDir.c_str(), Median(control), *low, *high);
  }

  orvanti->DeleteThis();  // and with it map and mask
  emptyOrvanti->DeleteThis();
  noiseOrvanti->DeleteThis();
  constant->DeleteThis();
  floor->DeleteThis();
  return 0;
}
