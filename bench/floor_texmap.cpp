// bench_floor.dll: the least that a texture of Orvanti's kind can do, in a DLL of its own built
// as the module is, so that bench_eval reaches it across the same kind of boundary: one call to
// the mask's EvalMono, one to the map's EvalColor, and one compare that tags the sample. It checks
// no slot and has no id of its own.
#include "texmap.h"

namespace {

class FloorTexmap : public Texmap {
 public:
  FloorTexmap(Texmap* map, Texmap* mask) : map_(map), mask_(mask) {}
  void DeleteThis() override { delete this; }
  AColor EvalColor(ShadeContext& sc) override {
    float m = mask_->EvalMono(sc);
    AColor colour = map_->EvalColor(sc);
    if (m > threshold_) sc.out.gbufId = materialId_;
    return colour;
  }

 private:
  Texmap* map_;  // the caller's, which outlive this texture
  Texmap* mask_;
  float threshold_ = 0.75f;  // Orvanti's defaults
  int materialId_ = 5;
};

}  // namespace

// Null when memory runs out.
extern "C" __declspec(dllexport) Texmap* MakeFloorTexmap(Texmap* map, Texmap* mask) {
  try {
    return new FloorTexmap(map, mask);
  } catch (...) {
    return nullptr;
  }
}
