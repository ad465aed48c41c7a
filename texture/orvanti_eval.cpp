#include "orvanti_tex.h"

#include <cfloat>
#include <cstring>

#include "white_color.h"

namespace {

// A value rounded to a 32-bit float. On i686 a float comes back from a call in an x87
// register, possibly with extended precision. With SSE arithmetic (FLT_EVAL_METHOD 0, as this
// module is built) moving it into an SSE register rounds it already; with x87 arithmetic the
// compiler may compare it unrounded, and a mask value that rounds to the threshold would pass,
// so the value goes through memory.
inline float AsFloat(float v) {
#if FLT_EVAL_METHOD == 0
  return v;
#else
  volatile float stored = v;
  return stored;
#endif
}

// The default result, copied channel by channel through integer registers: a colour copied
// whole travels as one 16-byte SSE store, and a caller that then reads its channels one by one
// waits for that store to reach memory instead of being forwarded each channel; a float stored
// from an SSE register still reaches a caller's x87 loads a little later than an integer store.
inline void CopyChannel(float& to, const float& from) { std::memcpy(&to, &from, sizeof to); }
inline AColor Default(const AColor& c) {
  AColor copy;
  CopyChannel(copy.r, c.r);
  CopyChannel(copy.g, c.g);
  CopyChannel(copy.b, c.b);
  CopyChannel(copy.a, c.a);
  return copy;
}
inline Point3 Default(const Point3& p) {
  Point3 copy;
  CopyChannel(copy.x, p.x);
  CopyChannel(copy.y, p.y);
  CopyChannel(copy.z, p.z);
  return copy;
}
inline float Default(float v) { return v; }

// A sample with a slot to call: the mask, then the map, then the test. The texture's and the
// sample's addresses are kept in the frame across the calls, not in registers that the function
// would have to save: the one frame of both paths then saves one register only, and the empty
// path pays no more than that for it, while the filled path makes no call of its own beyond the
// slots' (an out-of-line function for it costs the filled path a call and a frame more).
template <typename Result, typename EvalMap>
inline Result EvaluateSlots(const OrvantiTex& texture, ShadeContext& sample, const Result& inactive,
                            EvalMap evalMap) {
  const OrvantiTex* volatile tex = &texture;
  ShadeContext* volatile sc = &sample;

  Texmap* mask = texture.activeSubMap[1];
  float maskValue = mask ? AsFloat(mask->EvalMono(sample)) : 1.0f;

  Texmap* map = tex->activeSubMap[0];
  Result result = map ? evalMap(*map, *sc) : Default(inactive);

  // Strictly greater: an equal value fails, and so does NaN, which compares false.
  if (maskValue > tex->threshold) sc->out.gbufId = tex->materialId;
  return result;
}

// Both slots empty: the empty mask's value is 1.0.
template <typename Result>
inline Result EvaluateEmpty(const OrvantiTex& tex, ShadeContext& sc, const Result& inactive) {
  if (1.0f > tex.threshold) sc.out.gbufId = tex.materialId;
  return Default(inactive);
}

// One sample, the same for all three operations. The writes to out.gbufId come in this
// order: the texture's own id, the mask's, the map's, then materialId when the test passes,
// so that the last one stands. Both slots empty is a path of its own that calls nothing: a
// constant texture is its yardstick.
template <typename Result, typename EvalMap>
inline Result Evaluate(const OrvantiTex& tex, ShadeContext& sc, const Result& inactive,
                       EvalMap evalMap) {
  if (tex.gbufID != 0) sc.out.gbufId = static_cast<int>(tex.gbufID);
  if (!tex.activeSubMap[0] && !tex.activeSubMap[1]) return EvaluateEmpty(tex, sc, inactive);
  return EvaluateSlots(tex, sc, inactive, evalMap);
}

}  // namespace

AColor OrvantiTex::EvalColor(ShadeContext& sc) {
  return Evaluate(*this, sc, WhiteColor, [](Texmap& m, ShadeContext& s) { return m.EvalColor(s); });
}

float OrvantiTex::EvalMono(ShadeContext& sc) {
  return Evaluate(*this, sc, 1.0f, [](Texmap& m, ShadeContext& s) { return m.EvalMono(s); });
}

Point3 OrvantiTex::EvalNormalPerturb(ShadeContext& sc) {
  return Evaluate(*this, sc, Point3(0, 0, 0),
                  [](Texmap& m, ShadeContext& s) { return m.EvalNormalPerturb(s); });
}
