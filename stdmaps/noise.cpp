// Noise: fractal gradient noise between two colours.
//
// | name    | type  | default            | meaning                                             |
// |---------|-------|--------------------|-----------------------------------------------------|
// | color1  | RGBA  | black (0, 0, 0)    | colour where the noise is lowest; animatable        |
// | color2  | RGBA  | white (1, 1, 1)    | colour where it is highest; animatable              |
// |         |       | (0..1000000)       |                                                     |
// | size    | float | 0.25 (0.001..1000) | feature size of the first octave, in UV; animatable |
// | octaves | int   | 4 (1..10)          | layers, each of half the size and weight            |
// | phase   | float | 0 (-10000..10000)  | moves the pattern through a third axis; animatable  |
// | seed    | int   | 0                  | another pattern for each value                      |
//
// EvalMono is the noise value itself, 0..1; EvalNormalPerturb its slope.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "class_registry.h"
#include "uv_map.h"

namespace {

enum { kColor1, kColor2, kSize, kOctaves, kPhase, kSeed };

// A well-mixed hash of a lattice point: the gradient there, with no table to build or share.
uint32_t Hash(int x, int y, int z, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B9u;
  h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
  h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// The dot product of (x, y, z) with one of the twelve edge directions of a cube.
float Grad(uint32_t hash, float x, float y, float z) {
  switch (hash % 12) {
    case 0:
      return x + y;
    case 1:
      return -x + y;
    case 2:
      return x - y;
    case 3:
      return -x - y;
    case 4:
      return x + z;
    case 5:
      return -x + z;
    case 6:
      return x - z;
    case 7:
      return -x - z;
    case 8:
      return y + z;
    case 9:
      return -y + z;
    case 10:
      return y - z;
    default:
      return -y - z;
  }
}

float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Gradient noise, about -1..1, 0 at every lattice point.
float GradientNoise(float x, float y, float z, uint32_t seed) {
  int ix = FloorToInt(x), iy = FloorToInt(y), iz = FloorToInt(z);
  // Beyond the cells that FloorToInt counts (2^30) the offset in the cell would grow without
  // bound and the fade of it overflow to NaN; held to the cell, it stays a value of the pattern.
  x = std::clamp(x - static_cast<float>(ix), 0.0f, 1.0f);
  y = std::clamp(y - static_cast<float>(iy), 0.0f, 1.0f);
  z = std::clamp(z - static_cast<float>(iz), 0.0f, 1.0f);
  float u = Fade(x), v = Fade(y), w = Fade(z);
  auto corner = [&](int dx, int dy, int dz) {
    return Grad(Hash(ix + dx, iy + dy, iz + dz, seed), x - dx, y - dy, z - dz);
  };
  float x00 = Lerp(corner(0, 0, 0), corner(1, 0, 0), u);
  float x10 = Lerp(corner(0, 1, 0), corner(1, 1, 0), u);
  float x01 = Lerp(corner(0, 0, 1), corner(1, 0, 1), u);
  float x11 = Lerp(corner(0, 1, 1), corner(1, 1, 1), u);
  return Lerp(Lerp(x00, x10, v), Lerp(x01, x11, v), w);
}

extern StdClassDesc noiseDesc;

class Noise : public UvMap<Noise> {
 public:
  Noise() : UvMap(noiseDesc) { Reset(); }

  void ReadBlock(TimeValue t, Interval& valid) {
    paramBlock->GetValue(kColor1, t, color1_, valid);
    paramBlock->GetValue(kColor2, t, color2_, valid);
    paramBlock->GetValue(kSize, t, size_, valid);
    paramBlock->GetValue(kOctaves, t, octaves_, valid);
    paramBlock->GetValue(kPhase, t, phase_, valid);
    int seed = 0;
    paramBlock->GetValue(kSeed, t, seed, valid);
    seed_ = static_cast<uint32_t>(seed);
  }

  AColor ColorAt(float u, float v) const { return Mix(color1_, color2_, MonoAt(u, v)); }
  // The fractal sum, weighted to stay within -1..1, as 0..1.
  float MonoAt(float u, float v) const {
    float x = u / size_, y = v / size_;
    float sum = 0, weight = 1, total = 0, scale = 1;
    for (int k = 0; k < octaves_; ++k) {
      // Each octave its own pattern, so that the layers do not line up at the lattice points.
      sum += weight * GradientNoise(x * scale, y * scale, phase_, seed_ + static_cast<uint32_t>(k));
      total += weight;
      weight *= 0.5f;
      scale *= 2.0f;
    }
    return std::clamp(0.5f + 0.5f * sum / total, 0.0f, 1.0f);
  }

 private:
  AColor color1_ = kBlack;
  AColor color2_ = kWhite;
  float size_ = 0.25f;
  int octaves_ = 4;
  float phase_ = 0.0f;
  uint32_t seed_ = 0;
};

StdClassDesc noiseDesc(IDS_NOISE, "noise", Class_ID(0x4f1c0a03, 0x2e3b5d03), TEXMAP_CLASS_ID,
                       TEXMAP_CAT_3D, []() -> void* { return new (std::nothrow) Noise(); });

// clang-format off
ParamBlockDesc2 noiseBlock(
    0, "noiseParameters", IDS_PARAMETERS, &noiseDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    IDD_NOISE, IDS_PARAMETERS, 0, 0, nullptr,
    kColor1, "color1", TYPE_RGBA, P_ANIMATABLE, IDS_COLOR1, p_default, &kBlack,
        p_range, kColourLow, kColourHigh, p_ui, TYPE_COLORSWATCH, IDC_COLOR1, end,
    kColor2, "color2", TYPE_RGBA, P_ANIMATABLE, IDS_COLOR2, p_default, &kWhite,
        p_range, kColourLow, kColourHigh, p_ui, TYPE_COLORSWATCH, IDC_COLOR2, end,
    kSize, "size", TYPE_FLOAT, P_ANIMATABLE, IDS_SIZE, p_default, 0.25, p_range, 0.001, 1000.0,
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SIZE_EDIT, IDC_SIZE_SPIN, 0.01, end,
    kOctaves, "octaves", TYPE_INT, 0, IDS_OCTAVES, p_default, 4, p_range, 1, 10,
        p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_OCTAVES_EDIT, IDC_OCTAVES_SPIN, 1.0, end,
    kPhase, "phase", TYPE_FLOAT, P_ANIMATABLE, IDS_PHASE, p_default, 0.0,
        p_range, -10000.0, 10000.0, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_PHASE_EDIT, IDC_PHASE_SPIN, 0.01, end,
    kSeed, "seed", TYPE_INT, 0, IDS_SEED, p_default, 0,
        p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_SEED_EDIT, IDC_SEED_SPIN, 1.0, end,
    end);
// clang-format on

ClassRegistration registration(&noiseDesc);

}  // namespace
