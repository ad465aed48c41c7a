// Gradient: a blend from one colour to another over the UV square.
//
// | name   | type | default         | meaning                                                  |
// |--------|------|-----------------|----------------------------------------------------------|
// | color1 | RGBA | black (0, 0, 0) | colour at u = 0, or at the centre; animatable            |
// | color2 | RGBA | white (1, 1, 1) | colour at u = 1, or at radius 0.5; animatable            |
// | type   | int  | 0 (0..1)        | 0 linear along u; 1 radial from the UV centre (0.5, 0.5) |
//
// Beyond its ends the gradient holds its end colours. EvalMono is the mean of the colour's r, g
// and b; EvalNormalPerturb the slope of that mean.
#include <algorithm>
#include <cmath>

#include "block_owner.h"
#include "class_registry.h"
#include "map_math.h"

namespace {

enum { kColor1, kColor2, kType };
enum { kLinear = 0, kRadial = 1 };

extern StdClassDesc gradientDesc;

class Gradient : public BlockOwner<Gradient, Texmap, 0> {
 public:
  Gradient() : BlockOwner(gradientDesc) { Reset(); }

  void ReadBlock(TimeValue t, Interval& valid) {
    paramBlock->GetValue(kColor1, t, color1_, valid);
    paramBlock->GetValue(kColor2, t, color2_, valid);
    paramBlock->GetValue(kType, t, type_, valid);
  }

  AColor EvalColor(ShadeContext& sc) override {
    Point3 uvw = sc.UVW();
    return Mix(color1_, color2_, Position(uvw.x, uvw.y));
  }
  float EvalMono(ShadeContext& sc) override {
    Point3 uvw = sc.UVW();
    return MonoAt(uvw.x, uvw.y);
  }
  Point3 EvalNormalPerturb(ShadeContext& sc) override {
    return BumpFromHeight(sc, [this](float u, float v) { return MonoAt(u, v); });
  }

 private:
  // Where (u, v) lies between color1 (0) and color2 (1).
  float Position(float u, float v) const {
    float along = type_ == kRadial ? std::hypot(u - 0.5f, v - 0.5f) / 0.5f : u;
    return std::clamp(along, 0.0f, 1.0f);
  }
  float MonoAt(float u, float v) const {
    AColor c = Mix(color1_, color2_, Position(u, v));
    return (c.r + c.g + c.b) / 3.0f;
  }

  AColor color1_{0, 0, 0, 1};
  AColor color2_{1, 1, 1, 1};
  int type_ = kLinear;
};

const AColor kBlack(0, 0, 0, 1);
const AColor kWhite(1, 1, 1, 1);

StdClassDesc gradientDesc(IDS_GRADIENT, "gradient", Class_ID(0x4f1c0a02, 0x2e3b5d02),
                          TEXMAP_CLASS_ID, TEXMAP_CAT_2D,
                          []() -> void* { return new (std::nothrow) Gradient(); });

// clang-format off
ParamBlockDesc2 gradientBlock(
    0, "gradientParameters", IDS_PARAMETERS, &gradientDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    IDD_GRADIENT, IDS_PARAMETERS, 0, 0, nullptr,
    kColor1, "color1", TYPE_RGBA, P_ANIMATABLE, IDS_COLOR1, p_default, &kBlack, end,
    kColor2, "color2", TYPE_RGBA, P_ANIMATABLE, IDS_COLOR2, p_default, &kWhite, end,
    kType, "type", TYPE_INT, 0, IDS_TYPE, p_default, kLinear, p_range, kLinear, kRadial,
        p_ui, TYPE_SINGLECHEKBOX, IDC_RADIAL, end,
    end);
// clang-format on

ClassRegistration registration(&gradientDesc);

}  // namespace
