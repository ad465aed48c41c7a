// UvMap: a texture map whose colour and mono value depend on the sample's (u, v) alone. The
// derived class gives ColorAt(u, v) and MonoAt(u, v); the three evaluations read them at the
// sample's UVW, and the bump is the slope of MonoAt, so that the three always agree. A map that
// filters over the sample's footprint gives ColorFor(sc) and MonoFor(sc) too, which hide the
// ones here that read at the point.
#pragma once

#include "block_owner.h"
#include "map_math.h"

// The defaults of the two colours that the two-colour maps blend.
const AColor kBlack(0, 0, 0, 1);
const AColor kWhite(1, 1, 1, 1);

template <typename Derived>
class UvMap : public BlockOwner<Derived, Texmap, 0> {
 public:
  using BlockOwner<Derived, Texmap, 0>::BlockOwner;

  AColor EvalColor(ShadeContext& sc) override { return Self().ColorFor(sc); }
  float EvalMono(ShadeContext& sc) override { return Self().MonoFor(sc); }
  Point3 EvalNormalPerturb(ShadeContext& sc) override {
    return BumpFromHeight(sc, [this](float u, float v) { return Self().MonoAt(u, v); });
  }

  AColor ColorFor(ShadeContext& sc) const {
    Point3 uvw = sc.UVW();
    return Self().ColorAt(uvw.x, uvw.y);
  }
  float MonoFor(ShadeContext& sc) const {
    Point3 uvw = sc.UVW();
    return Self().MonoAt(uvw.x, uvw.y);
  }

 private:
  const Derived& Self() const { return static_cast<const Derived&>(*this); }
};
