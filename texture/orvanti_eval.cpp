#include "orvanti_tex.h"
#include "white_color.h"

namespace {

// A value rounded to a 32-bit float. On i686 a float comes back from a call in an x87
// register with extended precision, and the compiler may compare it so: a mask value that
// rounds to the threshold would then pass.
inline float AsFloat(float v) {
  volatile float stored = v;
  return stored;
}

// One sample, the same for all three operations. The writes to out.gbufId come in this
// order: the texture's own id, the mask's, the map's, then materialId when the test passes,
// so that the last one stands.
template <typename Result, typename EvalMap>
inline Result Evaluate(const OrvantiTex& tex, ShadeContext& sc, const Result& inactive,
                       EvalMap evalMap) {
  if (tex.gbufID != 0) sc.out.gbufId = static_cast<int>(tex.gbufID);

  Texmap* mask = tex.subMapOn[1] ? tex.subMap[1] : nullptr;
  float maskValue = mask ? AsFloat(mask->EvalMono(sc)) : 1.0f;

  Texmap* map = tex.subMapOn[0] ? tex.subMap[0] : nullptr;
  Result result = map ? evalMap(*map) : inactive;

  // Strictly greater: an equal value fails, and so does NaN, which compares false.
  if (maskValue > tex.threshold) sc.out.gbufId = tex.materialId;
  return result;
}

}  // namespace

AColor OrvantiTex::EvalColor(ShadeContext& sc) {
  return Evaluate(*this, sc, WhiteColor, [&sc](Texmap& m) { return m.EvalColor(sc); });
}

float OrvantiTex::EvalMono(ShadeContext& sc) {
  return Evaluate(*this, sc, 1.0f, [&sc](Texmap& m) { return m.EvalMono(sc); });
}

Point3 OrvantiTex::EvalNormalPerturb(ShadeContext& sc) {
  return Evaluate(*this, sc, Point3(0, 0, 0), [&sc](Texmap& m) { return m.EvalNormalPerturb(sc); });
}
