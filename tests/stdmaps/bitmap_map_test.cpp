// The Bitmap map through the real module: PNG and JPEG files read in Update and sampled over
// UV (8-bit colour read as sRGB), luminance as its mono value, and magenta wherever the file cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fixtures/sample_shade_context.h"
#include "fixtures/stdmaps_module.h"
#include "host/temp_folder.h"
#include "map_fixture.h"
#include "param_names.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

namespace {

// Colours are compared as text rounded to three decimals, so tiny float differences don't fail a
// test and a mismatch prints readably: an alpha of 128/255 = 0.50196 becomes "0.502" on both
// sides.
std::string Text(const AColor& c) {
  char out[96];
  snprintf(out, sizeof out, "(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a);
  return out;
}

const AColor kMagenta(1, 0, 1, 1);

class BitmapMapTest : public MapTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Created());
    ASSERT_NE(Make("Bitmap"), nullptr);
    // Red, green on the top row; blue, and white at half alpha, below.
    const unsigned char quad[] = {255, 0, 0,   255, 0,   255, 0,   255,
                                  0,   0, 255, 255, 255, 255, 255, 128};
    quadPath = JoinPath(folder.Path(), "quad.png");
    // The last argument is the row stride in bytes: 2 pixels of 4 channels make 8.
    ASSERT_TRUE(stbi_write_png(quadPath.c_str(), 2, 2, 4, quad, 8));
  }

  // A failed ASSERT here returns from Show only, and the calling test runs on with whatever the
  // map held before.
  void Show(const std::string& filename) {
    ASSERT_TRUE(Set(map, "filename", CStr(filename.c_str())));
    UpdateAt(map);
  }

  TempFolder folder;
  std::string quadPath;
};

TEST_F(BitmapMapTest, APngIsSampledWithItsTopRowAtVOne) {
  // With two pixels per side the centres lie at 0.25 and 0.75, and the top row is at v 0.75
  // because v points up. The last case wraps: u 1.25 becomes 0.25 and v -0.25 becomes 0.75, which
  // is the red pixel again.
  Show(quadPath);
  const struct {
    float u, v;
    AColor expected;
  } cases[] = {
      {0.25f, 0.75f, AColor(1, 0, 0, 1)},      {0.75f, 0.75f, AColor(0, 1, 0, 1)},
      {0.25f, 0.25f, AColor(0, 0, 1, 1)},      {0.75f, 0.25f, AColor(1, 1, 1, 128 / 255.0f)},
      {0.5f, 0.75f, AColor(0.5f, 0.5f, 0, 1)},  // halfway between two pixel centres
      {1.25f, -0.25f, AColor(1, 0, 0, 1)},      // repeats beyond 0..1
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(ColorAt(c.u, c.v)), Text(c.expected)) << "at " << c.u << ", " << c.v;

  sc.uvw = Point3(0.75f, 0.75f, 0);
  EXPECT_FLOAT_EQ(map->EvalMono(sc), 0.7152f) << "luminance of green";

  // Tiling 2 doubles the coordinates: (0.625, 0.875) becomes (1.25, 1.75), which wraps to (0.25,
  // 0.75), the red pixel.
  ASSERT_TRUE(Set(map, "tiling", 2.0f));
  UpdateAt(map);
  EXPECT_EQ(Text(ColorAt(0.625f, 0.875f)), Text(AColor(1, 0, 0, 1))) << "the second copy";
}

TEST_F(BitmapMapTest, AJpegIsReadToo) {
  unsigned char pixels[8 * 8 * 3];
  for (int i = 0; i < 64; ++i) {
    pixels[3 * i] = 200;
    pixels[3 * i + 1] = 100;
    pixels[3 * i + 2] = 50;
  }
  std::string path = JoinPath(folder.Path(), "flat.jpg");
  ASSERT_TRUE(stbi_write_jpg(path.c_str(), 8, 8, 3, pixels, 95));
  Show(path);
  // A colour JPEG is sRGB unless told: decoded to linear.
  float linearRed = std::pow((200 / 255.0f + 0.055f) / 1.055f, 2.4f);
  EXPECT_NEAR(ColorAt(0.5f, 0.5f).r, linearRed, 0.012f) << Text(ColorAt(0.5f, 0.5f));
  ASSERT_TRUE(Set(map, "colorspace", 2));  // raw: as stored
  UpdateAt(map);
  AColor c = ColorAt(0.5f, 0.5f);
  EXPECT_NEAR(c.r, 200 / 255.0f, 3 / 255.0f) << Text(c);
  EXPECT_NEAR(c.g, 100 / 255.0f, 3 / 255.0f) << Text(c);
  EXPECT_NEAR(c.b, 50 / 255.0f, 3 / 255.0f) << Text(c);
  EXPECT_EQ(c.a, 1.0f);
}

TEST_F(BitmapMapTest, AFileThatCannotBeReadShadesMagenta) {
  // The name ends in .png while the content is plain text, so a check of the extension alone would
  // not catch it.
  std::string text = JoinPath(folder.Path(), "notes.png");
  FILE* f = std::fopen(text.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a picture", f);
  std::fclose(f);
  const struct {
    const char* what;
    std::string filename;
  } cases[] = {
      {"no file name", ""},
      {"a missing file", JoinPath(folder.Path(), "missing.png")},
      {"a folder", folder.Path()},
      {"a text that is no picture", text},
  };
  for (const auto& c : cases) {
    // Starting from a picture that is known to show red makes a stale one visible: if the failed
    // read left it in place, the next sample would be red and not magenta.
    Show(quadPath);  // each case replaces a picture that was read
    ASSERT_EQ(Text(ColorAt(0.25f, 0.75f)), Text(AColor(1, 0, 0, 1)));
    Show(c.filename);
    EXPECT_EQ(Text(ColorAt(0.25f, 0.75f)), Text(kMagenta)) << c.what;
    sc.uvw = Point3(0.25f, 0.75f, 0);
    // Magenta has no green, so its luminance is the red and blue weights alone, 0.2848.
    EXPECT_FLOAT_EQ(map->EvalMono(sc), 0.2126f + 0.0722f) << c.what;
  }
}

}  // namespace
