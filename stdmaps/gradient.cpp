// Gradient: a blend from one colour to another over the UV square.
//
// | name   | type | default         | meaning                                                  |
// |--------|------|-----------------|----------------------------------------------------------|
// | color1 | RGBA | black (0, 0, 0) | colour at u = 0, or at the centre; animatable            |
// | color2 | RGBA | white (1, 1, 1) | colour at u = 1, or at radius 0.5; animatable            |
// |        |      | (0..1000000)    |                                                          |
// | type   | int  | 0 (0..1)        | 0 linear along u; 1 radial from the UV centre (0.5, 0.5) |
//
// Beyond its ends the gradient holds its end colours. EvalMono is the mean of the colour's r, g
// and b; EvalNormalPerturb the slope of that mean.
#include <algorithm>
#include <cmath>

#include "class_registry.h"
#include "uv_map.h"

namespace {

enum { kColor1, kColor2, kType };
enum { kLinear = 0, kRadial = 1 };

extern StdClassDesc gradientDesc;

class Gradient : public UvMap<Gradient> {
 public:
  Gradient() : UvMap(gradientDesc) { Reset(); }

  void ReadBlock(TimeValue t, Interval& valid) {
    paramBlock->GetValue(kColor1, t, color1_, valid);
    paramBlock->GetValue(kColor2, t, color2_, valid);
    paramBlock->GetValue(kType, t, type_, valid);
  }

  AColor ColorAt(float u, float v) const { return Mix(color1_, color2_, Position(u, v)); }
  float MonoAt(float u, float v) const { return Mean(ColorAt(u, v)); }

 private:
  // Where (u, v) lies between color1 (0) and color2 (1).
  float Position(float u, float v) const {
    float along = type_ == kRadial ? std::hypot(u - 0.5f, v - 0.5f) / 0.5f : u;
    return std::clamp(along, 0.0f, 1.0f);
  }

  AColor color1_ = kBlack;
  AColor color2_ = kWhite;
  int type_ = kLinear;
};

StdClassDesc gradientDesc(IDS_GRADIENT, "gradient", Class_ID(0x4f1c0a02, 0x2e3b5d02),
                          TEXMAP_CLASS_ID, TEXMAP_CAT_2D,
                          []() -> void* { return new (std::nothrow) Gradient(); });

// clang-format off
ParamBlockDesc2 gradientBlock(
    0, "gradientParameters", IDS_PARAMETERS, &gradientDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    IDD_GRADIENT, IDS_PARAMETERS, 0, 0, nullptr,
    kColor1, "color1", TYPE_RGBA, P_ANIMATABLE, IDS_COLOR1, p_default, &kBlack,
        p_range, kColourLow, kColourHigh, p_ui, TYPE_COLORSWATCH, IDC_COLOR1, end,
    kColor2, "color2", TYPE_RGBA, P_ANIMATABLE, IDS_COLOR2, p_default, &kWhite,
        p_range, kColourLow, kColourHigh, p_ui, TYPE_COLORSWATCH, IDC_COLOR2, end,
    kType, "type", TYPE_INT, 0, IDS_TYPE, p_default, kLinear, p_range, kLinear, kRadial,
        p_ui, TYPE_SINGLECHEKBOX, IDC_RADIAL, end,
    end);
// clang-format on

ClassRegistration registration(&gradientDesc);

}  // namespace
