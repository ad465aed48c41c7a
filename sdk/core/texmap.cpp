/*
 * Gives texture maps their default answers: opaque black, no normal perturbation, and a mono value
 * averaged from whatever EvalColor returns. RenderBitmap draws a map by calling Update once for
 * the time, then moving one shared shade context from pixel to pixel and handing each finished row
 * to the bitmap. A null or zero-sized bitmap is left alone, before Update is called.
 */
#include "texmap.h"

#include <vector>

#include "bitmap.h"

namespace {

// The context of one pixel of a texture drawn into a bitmap.
class BitmapShadeContext : public ShadeContext {
 public:
  BitmapShadeContext(TimeValue t, int width, int height, float scale3D)
      : t_(t), width_(width), height_(height), scale3D_(scale3D) {}

  void MoveTo(int x, int y) {
    // Samples at pixel centres, with v flipped because row 0 is the top: in a 4 by 4 bitmap, pixel
    // (0, 0) gets u = 0.125 and v = 0.875.
    uvw_ = Point3((x + 0.5f) / width_, 1.0f - (y + 0.5f) / height_, 0.0f);
    out.gbufId = 0;
  }

  TimeValue CurTime() override { return t_; }
  Point3 UVW(int) override { return uvw_; }
  Point3 DUVW(int) override { return Point3(1.0f / width_, 1.0f / height_, 0.0f); }
  Point3 P() override {
    return Point3((uvw_.x - 0.5f) * scale3D_, (uvw_.y - 0.5f) * scale3D_, 0.0f);
  }
  BOOL InMtlEditor() override { return TRUE; }

 private:
  TimeValue t_;
  int width_, height_;
  float scale3D_;
  Point3 uvw_;
};

WORD ToChannel(float v) {
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 1.0f) return 65535;
  // Adding 0.5 makes the truncating cast round to nearest: 0.5 gives 32768.
  return static_cast<WORD>(v * 65535.0f + 0.5f);
}

}  // namespace

Texmap::Texmap() = default;
Texmap::~Texmap() = default;

SClass_ID Texmap::SuperClassID() { return TEXMAP_CLASS_ID; }

AColor Texmap::EvalColor(ShadeContext&) { return AColor(0, 0, 0, 1); }

float Texmap::EvalMono(ShadeContext& sc) {
  AColor c = EvalColor(sc);
  return (c.r + c.g + c.b) / 3.0f;
}

Point3 Texmap::EvalNormalPerturb(ShadeContext&) { return Point3(0, 0, 0); }

void Texmap::RenderBitmap(TimeValue t, Bitmap* bm, float scale3D, BOOL) {
  if (!bm) return;
  int width = bm->Width(), height = bm->Height();
  if (width <= 0 || height <= 0) return;
  Interval valid = FOREVER;
  Update(t, valid);

  std::vector<BMM_Color_64> row;
  try {
    row.resize(width);
  } catch (...) {
    return;  // no memory for one row: the bitmap keeps what it had
  }
  BitmapShadeContext sc(t, width, height, scale3D);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      sc.MoveTo(x, y);
      AColor c = EvalColor(sc);
      row[x] = BMM_Color_64{ToChannel(c.r), ToChannel(c.g), ToChannel(c.b), ToChannel(c.a)};
    }
    bm->PutPixels(0, y, width, row.data());
  }
}
