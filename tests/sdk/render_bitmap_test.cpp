// Texmap's default RenderBitmap: which UVW each pixel is sampled at, that the
// texture is brought up to date first, and how colours land in the pixels.
#include "texmap.h"

#include <gtest/gtest.h>

#include "bitmap.h"
#include "bitmap_manager.h"

namespace {

// Shades each sample with its own UVW as colour, and a fixed alpha.
class UvwTexmap : public Texmap {
 public:
  int updates = 0;
  TimeValue updatedAt = 0;
  float alpha = 0.25f;

  void Update(TimeValue t, Interval&) override {
    ++updates;
    updatedAt = t;
  }
  AColor EvalColor(ShadeContext& sc) override {
    Point3 uvw = sc.UVW();
    return AColor(uvw.x, uvw.y, sc.CurTime() == updatedAt ? 1.0f : 0.0f, alpha);
  }
};

Bitmap* MakeColour(int width, int height) {
  BitmapInfo info;
  info.SetWidth(static_cast<WORD>(width));
  info.SetHeight(static_cast<WORD>(height));
  info.SetType(BMM_TRUE_64);
  return TheManager->Create(&info);
}

WORD Channel(float v) { return static_cast<WORD>(v * 65535.0f + 0.5f); }

TEST(RenderBitmapTest, SamplesPixelCentresWithVUpAfterAnUpdate) {
  Bitmap* bm = MakeColour(4, 2);
  ASSERT_NE(bm, nullptr);
  UvwTexmap tex;
  tex.RenderBitmap(320, bm, 80.0f, FALSE);
  EXPECT_EQ(1, tex.updates);
  EXPECT_EQ(320, tex.updatedAt);

  struct Case {
    int x, y;
    float u, v;
  } cases[] = {{0, 0, 0.125f, 0.75f}, {3, 0, 0.875f, 0.75f}, {0, 1, 0.125f, 0.25f},
               {2, 1, 0.625f, 0.25f}};
  for (const Case& c : cases) {
    BMM_Color_64 px{};
    ASSERT_EQ(1, bm->GetPixels(c.x, c.y, 1, &px));
    EXPECT_EQ(Channel(c.u), px.r) << "pixel " << c.x << "," << c.y;
    EXPECT_EQ(Channel(c.v), px.g) << "pixel " << c.x << "," << c.y;
    EXPECT_EQ(65535, px.b) << "sampled at the time it was updated for";
    EXPECT_EQ(Channel(0.25f), px.a) << "alpha is the texture's";
  }
  bm->DeleteThis();
}

TEST(RenderBitmapTest, ClampsColoursAndIgnoresMissingBitmap) {
  class Wild : public Texmap {
    AColor EvalColor(ShadeContext&) override { return AColor(2.0f, -1.0f, 0.0f / 0.0f, 1.0f); }
  } tex;
  tex.RenderBitmap(0, nullptr);  // nothing to draw into: no crash
  Bitmap* bm = MakeColour(1, 1);
  ASSERT_NE(bm, nullptr);
  tex.RenderBitmap(0, bm);
  BMM_Color_64 px{};
  ASSERT_EQ(1, bm->GetPixels(0, 0, 1, &px));
  EXPECT_EQ(65535, px.r);
  EXPECT_EQ(0, px.g);
  EXPECT_EQ(0, px.b) << "NaN is drawn as 0";
  bm->DeleteThis();
}

}  // namespace
