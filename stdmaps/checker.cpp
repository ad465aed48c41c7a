// Checker: two colours in alternating squares over the UV square.
//
// | name   | type  | default          | meaning                                   |
// |--------|-------|------------------|-------------------------------------------|
// | color1 | RGBA  | black (0, 0, 0)  | the square at the UV origin; animatable   |
// | color2 | RGBA  | white (1, 1, 1)  | the squares beside it; animatable         |
// |        |       | (0..1000000)     |                                           |
// | tiling | float | 4.0 (0.01..1000) | squares along each of u and v; animatable |
//
// EvalMono is the mean of the colour's r, g and b; EvalNormalPerturb the slope of that mean.
#include <cmath>

#include "class_registry.h"
#include "uv_map.h"

namespace {

enum { kColor1, kColor2, kTiling };

extern StdClassDesc checkerDesc;

class Checker : public UvMap<Checker> {
 public:
  Checker() : UvMap(checkerDesc) { Reset(); }

  void ReadBlock(TimeValue t, Interval& valid) {
    paramBlock->GetValue(kColor1, t, color1_, valid);
    paramBlock->GetValue(kColor2, t, color2_, valid);
    paramBlock->GetValue(kTiling, t, tiling_, valid);
  }

  const AColor& ColorAt(float u, float v) const {
    // Unsigned, so that the sum of two far cells wraps instead of overflowing.
    unsigned cell = static_cast<unsigned>(FloorToInt(u * tiling_)) +
                    static_cast<unsigned>(FloorToInt(v * tiling_));
    return (cell & 1) ? color2_ : color1_;
  }
  float MonoAt(float u, float v) const { return Mean(ColorAt(u, v)); }

 private:
  AColor color1_ = kBlack;
  AColor color2_ = kWhite;
  float tiling_ = 4.0f;
};

StdClassDesc checkerDesc(IDS_CHECKER, "checker", Class_ID(0x4f1c0a01, 0x2e3b5d01), TEXMAP_CLASS_ID,
                         TEXMAP_CAT_2D, []() -> void* { return new (std::nothrow) Checker(); });

// clang-format off
ParamBlockDesc2 checkerBlock(
    0, "checkerParameters", IDS_PARAMETERS, &checkerDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    IDD_CHECKER, IDS_PARAMETERS, 0, 0, nullptr,
    kColor1, "color1", TYPE_RGBA, P_ANIMATABLE, IDS_COLOR1, p_default, &kBlack,
        p_range, kColourLow, kColourHigh, p_ui, TYPE_COLORSWATCH, IDC_COLOR1, end,
    kColor2, "color2", TYPE_RGBA, P_ANIMATABLE, IDS_COLOR2, p_default, &kWhite,
        p_range, kColourLow, kColourHigh, p_ui, TYPE_COLORSWATCH, IDC_COLOR2, end,
    kTiling, "tiling", TYPE_FLOAT, P_ANIMATABLE, IDS_TILING, p_default, 4.0,
        p_range, 0.01, 1000.0,
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_TILING_EDIT, IDC_TILING_SPIN, 0.1, end,
    end);
// clang-format on

ClassRegistration registration(&checkerDesc);

}  // namespace
