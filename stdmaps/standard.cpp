// Standard: a material with a diffuse colour, a specular highlight and bump.
//
// | name          | type   | default         | meaning                                        |
// |---------------|--------|-----------------|------------------------------------------------|
// | diffuse       | RGBA   | 0.6 grey        | the surface's colour; animatable               |
// |               |        | (0..1000000)    |                                                |
// | diffuseMap    | texmap | none            | replaces diffuse where set: its EvalColor      |
// | specularLevel | float  | 0.2 (0..1)      | strength of the highlight; animatable          |
// | specularMap   | texmap | none            | scales specularLevel: its EvalMono             |
// | glossiness    | float  | 0.3 (0..1)      | 0 a broad highlight, 1 a tight one; animatable |
// | bumpMap       | texmap | none            | tilts the normal: its EvalNormalPerturb        |
// | bumpAmount    | float  | 1.0 (-100..100) | scales the bump map's tilt; animatable         |
//
// Shade writes the material's own G-buffer id (its gbufID, when non-zero) into out.gbufId
// before it evaluates any map, so that a texture's tag has the last word. The maps are
// evaluated in the order diffuse, specular, bump.
#include <algorithm>
#include <cmath>

#include "block_owner.h"
#include "class_registry.h"
#include "fast_pow.h"
#include "mtl.h"

namespace {

enum { kDiffuse, kDiffuseMap, kSpecularLevel, kSpecularMap, kGlossiness, kBumpMap, kBumpAmount };
enum { kDiffuseSlot, kSpecularSlot, kBumpSlot, kSlots };

extern StdClassDesc standardDesc;

class Standard : public BlockOwner<Standard, Mtl, kSlots> {
 public:
  Standard() : BlockOwner(standardDesc) { Reset(); }

  void ReadBlock(TimeValue t, Interval& valid) {
    paramBlock->GetValue(kDiffuse, t, diffuse_, valid);
    paramBlock->GetValue(kSpecularLevel, t, specularLevel_, valid);
    paramBlock->GetValue(kGlossiness, t, glossiness_, valid);
    paramBlock->GetValue(kBumpAmount, t, bumpAmount_, valid);
    // From 2 (broad) to 512 (tight), even in steps of glossiness.
    exponent_ = std::exp2(1.0f + 8.0f * glossiness_);
  }

  void Shade(ShadeContext& sc) override {
    if (gbufID != 0) sc.out.gbufId = static_cast<int>(gbufID);

    Texmap* diffuseMap = maps[kDiffuseSlot];
    Texmap* specularMap = maps[kSpecularSlot];
    Texmap* bumpMap = maps[kBumpSlot];
    AColor diffuse = diffuseMap ? diffuseMap->EvalColor(sc) : diffuse_;
    float specular = specularMap ? specularLevel_ * specularMap->EvalMono(sc) : specularLevel_;
    Point3 n = sc.N();
    if (bumpMap) n = Normalize(n + bumpMap->EvalNormalPerturb(sc) * bumpAmount_);

    AColor ambient = sc.Ambient();
    AColor lit = diffuse * ambient;
    Point3 toEye = -sc.V();
    for (int i = 0; i < sc.NumLights(); ++i) {
      Point3 toLight;
      AColor colour;
      if (!sc.Light(i, toLight, colour)) continue;
      float cosine = DotProd(n, toLight);
      if (cosine <= 0.0f) continue;
      float highlight = DotProd(n, Normalize(toLight + toEye));
      float shine = highlight > 0.0f ? specular * FastPow(highlight, exponent_) : 0.0f;
      lit += diffuse * colour * cosine + colour * shine;
    }
    sc.out.c = AColor(lit.r, lit.g, lit.b, 1.0f);
  }

 private:
  AColor diffuse_{0.6f, 0.6f, 0.6f, 1.0f};
  float specularLevel_ = 0.2f;
  float glossiness_ = 0.3f;
  float bumpAmount_ = 1.0f;
  float exponent_ = 2.0f;
};

const AColor kGrey(0.6f, 0.6f, 0.6f, 1.0f);

StdClassDesc standardDesc(IDS_STANDARD, "standard", Class_ID(0x4f1c0a05, 0x2e3b5d05),
                          MATERIAL_CLASS_ID, "",
                          []() -> void* { return new (std::nothrow) Standard(); });

// clang-format off
ParamBlockDesc2 standardBlock(
    0, "standardParameters", IDS_PARAMETERS, &standardDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    IDD_STANDARD, IDS_PARAMETERS, 0, 0, nullptr,
    kDiffuse, "diffuse", TYPE_RGBA, P_ANIMATABLE, IDS_DIFFUSE, p_default, &kGrey,
        p_range, kColourLow, kColourHigh, p_ui, TYPE_COLORSWATCH, IDC_DIFFUSE, end,
    kDiffuseMap, "diffuseMap", TYPE_TEXMAP, P_OWNERS_REF, IDS_DIFFUSE_MAP,
        p_refno, 1 + kDiffuseSlot, p_subtexno, kDiffuseSlot,
        p_ui, TYPE_TEXMAPBUTTON, IDC_DIFFUSE_MAP, end,
    kSpecularLevel, "specularLevel", TYPE_FLOAT, P_ANIMATABLE, IDS_SPECULAR_LEVEL,
        p_default, 0.2, p_range, 0.0, 1.0,
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SPECULAR_EDIT, IDC_SPECULAR_SPIN, 0.01, end,
    kSpecularMap, "specularMap", TYPE_TEXMAP, P_OWNERS_REF, IDS_SPECULAR_MAP,
        p_refno, 1 + kSpecularSlot, p_subtexno, kSpecularSlot,
        p_ui, TYPE_TEXMAPBUTTON, IDC_SPECULAR_MAP, end,
    kGlossiness, "glossiness", TYPE_FLOAT, P_ANIMATABLE, IDS_GLOSSINESS,
        p_default, 0.3, p_range, 0.0, 1.0,
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_GLOSS_EDIT, IDC_GLOSS_SPIN, 0.01, end,
    kBumpMap, "bumpMap", TYPE_TEXMAP, P_OWNERS_REF, IDS_BUMP_MAP,
        p_refno, 1 + kBumpSlot, p_subtexno, kBumpSlot,
        p_ui, TYPE_TEXMAPBUTTON, IDC_BUMP_MAP, end,
    kBumpAmount, "bumpAmount", TYPE_FLOAT, P_ANIMATABLE, IDS_BUMP_AMOUNT,
        p_default, 1.0, p_range, -100.0, 100.0,
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_BUMP_EDIT, IDC_BUMP_SPIN, 0.1, end,
    end);
// clang-format on

ClassRegistration registration(&standardDesc);

}  // namespace
