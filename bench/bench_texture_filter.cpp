// The cost of the Bitmap's filters, side by side in one run on the same samples, through the
// real stdmaps.dlt as the host loads it: trilinear, bilinear and anisotropic against nearest
// (a point lookup) and against bilinear (the lookup at a point that the Bitmap made before it
// filtered), on one thread. The picture is 1024 by 1024 RGBA of 8 bits; the samples
// cover it on a grid with footprints of a floor seen from above to the horizon: from half a
// texel to 256 texels along v, up to 8 times longer than across.
//
// The variants run in interleaved rounds; a round keeps each variant's best pass, and a ratio
// is the median of its rounds, so that one disturbed round of a shared machine does not decide
// it.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bench_plugins.h"
#include "class_desc.h"
#include "class_directory.h"
#include "median.h"
#include "param_block.h"
#include "plugin_loader.h"
#include "stb_image_write.h"
#include "texmap.h"
#include "utf8.h"

namespace {

constexpr int kSize = 1024;  // texels along each side of the picture
constexpr int kGrid = 160;   // samples along each of u and v
constexpr int kRounds = 11;
constexpr int kPasses = 7;

struct Sample {
  Point3 uvw, dx, dy;
};

class BenchShadeContext : public ShadeContext {
 public:
  Sample s;
  TimeValue CurTime() override { return 0; }
  Point3 UVW(int) override { return s.uvw; }
  Point3 P() override { return s.uvw; }
  Point3 DUVWdx(int) override { return s.dx; }
  Point3 DUVWdy(int) override { return s.dy; }
};

void Set(Texmap* tex, const char* name, int value, const char* text = nullptr) {
  IParamBlock2* pb = tex->GetParamBlock(0);
  ParamBlockDesc2* pbd = pb->GetDesc();
  for (int i = 0; i < pbd->Count(); ++i) {
    if (std::strcmp(pbd->GetParamDef(i).internalName, name) != 0) continue;
    if (text)
      pb->SetValue(pbd->GetParamDef(i).id, 0, CStr(text));
    else
      pb->SetValue(pbd->GetParamDef(i).id, 0, value);
  }
}

// A picture of smooth colour with texel noise, so that no level is flat.
bool WritePicture(const std::string& path) {
  std::vector<unsigned char> texels(size_t(kSize) * kSize * 4);
  unsigned state = 12345;
  for (size_t i = 0; i < texels.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    texels[i] = static_cast<unsigned char>((i / 4 % kSize) / 8 + (state >> 26));
  }
  return stbi_write_png(path.c_str(), kSize, kSize, 4, texels.data(), kSize * 4) != 0;
}

std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      Sample s;
      s.uvw = Point3((i + 0.37f) / kGrid, (j + 0.61f) / kGrid, 0);
      // Rows further up are further away: the footprint grows along v faster than across.
      float along = 0.5f * std::pow(512.0f, static_cast<float>(j) / (kGrid - 1));
      float across = std::max(0.5f, along / std::min(8.0f, 1.0f + along));
      s.dx = Point3(across / kSize, 0, 0);
      s.dy = Point3(0, -along / kSize, 0);
      samples.push_back(s);
    }
  return samples;
}

double Pass(Texmap* map, const std::vector<Sample>& samples, double* sum) {
  BenchShadeContext sc;
  double total = 0;
  double start = Seconds();
  for (const Sample& s : samples) {
    sc.s = s;
    AColor c = map->EvalColor(sc);
    total += c.r + c.g + c.b + c.a;
  }
  double elapsed = Seconds() - start;
  *sum += total;
  return elapsed;
}

}  // namespace

int main() {
  ClassDirectory directory;
  PluginLoader loader(&directory);
  if (!LoadPlugins(loader, "bench_texture_filter")) return 1;
  const ClassDirectory::Entry* entry = directory.FindByName(TEXMAP_CLASS_ID, "Bitmap");
  if (!entry) {
    std::fprintf(stderr, "bench_texture_filter: no Bitmap class\n");
    return 1;
  }
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string picture = Narrow(temp) + "bench_texture_filter.png";
  if (!WritePicture(picture)) {
    std::fprintf(stderr, "bench_texture_filter: cannot write %s\n", picture.c_str());
    return 1;
  }

  const char* names[] = {"nearest", "bilinear", "trilinear", "anisotropic"};
  const int filters[] = {2, 3, 0, 1};  // the Bitmap's words in its order
  std::vector<Texmap*> maps;
  for (int f : filters) {
    Texmap* map = static_cast<Texmap*>(entry->desc->Create(FALSE));
    Set(map, "filename", 0, picture.c_str());
    Set(map, "filter", f);
    Interval valid = FOREVER;
    map->Update(0, valid);
    maps.push_back(map);
  }
  std::vector<Sample> samples = Samples();
  double sum = 0;
  std::vector<std::vector<double>> best(maps.size());
  for (int round = 0; round < kRounds; ++round) {
    std::vector<double> roundBest(maps.size(), 1e30);
    for (int pass = 0; pass < kPasses; ++pass)
      for (size_t k = 0; k < maps.size(); ++k) {
        // Each pass starts from another variant, so that none always follows the same one.
        size_t m = (k + pass) % maps.size();
        roundBest[m] = std::min(roundBest[m], Pass(maps[m], samples, &sum));
      }
    for (size_t m = 0; m < maps.size(); ++m) best[m].push_back(roundBest[m]);
  }

  double perSample = 1e9 / samples.size();
  std::printf("Bitmap lookups on one thread, %zu samples of a %dx%d picture (checksum %.3g)\n",
              samples.size(), kSize, kSize, sum);
  auto ratio = [&](size_t subject, size_t baseline) {
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round)
      ratios.push_back(best[subject][round] / best[baseline][round]);
    return Median(ratios);
  };
  for (size_t m = 0; m < maps.size(); ++m)
    std::printf("  %-12s %7.1f ns a lookup, %.2f times nearest, %.2f times bilinear\n", names[m],
                Median(best[m]) * perSample, ratio(m, 0), ratio(m, 1));
  double trilinear = ratio(2, 0);
  std::printf("trilinear against a point lookup (nearest): %.2f (target <= 2.50): %s\n", trilinear,
              trilinear <= 2.5 ? "met" : "MISSED");
  std::printf("trilinear against the bilinear lookup at a point the Bitmap made before: %.2f\n",
              ratio(2, 1));
  for (Texmap* map : maps) map->DeleteThis();
  DeleteFileW(Widen(picture).c_str());
  return 0;
}
