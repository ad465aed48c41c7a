// The Bitmap map's filters and wraps through the real module, each against a reference that the
// test computes from the picture it wrote: mip levels as the mean of the area a texel covers
// (integrated here on a grid, not by the module's weights), bilinear taps, the trilinear blend
// of two levels, nearest texels, anisotropic taps along a footprint seen edge on, and the three
// wrap modes beyond the picture's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/temp_folder.h"
#include "map_fixture.h"
#include "param_names.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

namespace {

enum { kTrilinear, kAnisotropic, kNearest, kBilinear };
enum { kRepeat, kClamp, kMirror };

// A grey picture, row 0 at the top, values in 0..1.
struct Grey {
  int width = 0, height = 0;
  std::vector<float> values;
  float At(int x, int y) const { return values[size_t(y) * width + x]; }
};

// The next level as the mean of the area each of its texels covers, integrated on a grid of
// midpoints fine enough that no cell straddles a texel's edge.
Grey Downsampled(const Grey& from) {
  Grey to;
  to.width = from.width > 1 ? from.width / 2 : 1;
  to.height = from.height > 1 ? from.height / 2 : 1;
  int kx = 2 * from.width, ky = 2 * from.height;
  double sx = double(from.width) / to.width, sy = double(from.height) / to.height;
  for (int j = 0; j < to.height; ++j)
    for (int i = 0; i < to.width; ++i) {
      double sum = 0;
      for (int b = 0; b < ky; ++b)
        for (int a = 0; a < kx; ++a) {
          double x = (i + (a + 0.5) / kx) * sx, y = (j + (b + 0.5) / ky) * sy;
          sum += from.At(static_cast<int>(x), static_cast<int>(y));
        }
      to.values.push_back(static_cast<float>(sum / (kx * ky)));
    }
  return to;
}

// The bilinear blend of the four texels nearest (x, y) in picture units, repeating.
float Bilinear(const Grey& g, double x, double y) {
  double fx = x * g.width - 0.5, fy = y * g.height - 0.5;
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  double tx = fx - x0, ty = fy - y0;
  auto at = [&](int xi, int yi) {
    return g.At(((xi % g.width) + g.width) % g.width, ((yi % g.height) + g.height) % g.height);
  };
  double top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
  double bottom = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
  return static_cast<float>(top * (1 - ty) + bottom * ty);
}

class TextureFilterTest : public MapTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Created());
    ASSERT_NE(Make("Bitmap"), nullptr);
  }

  // Writes `g` as an 8-bit grey PNG (read raw) and shows it with the filter and wrap given; the
  // values are kept as the bytes will read back.
  void Show(Grey& g, int filter, int wrap = kRepeat) {
    std::vector<unsigned char> bytes;
    for (float& v : g.values) {
      bytes.push_back(static_cast<unsigned char>(std::lround(v * 255)));
      v = bytes.back() / 255.0f;
    }
    std::string path = JoinPath(folder.Path(), "grey" + std::to_string(++written) + ".png");
    ASSERT_TRUE(stbi_write_png(path.c_str(), g.width, g.height, 1, bytes.data(), g.width));
    ASSERT_TRUE(Set(map, "filename", CStr(path.c_str())));
    ASSERT_TRUE(Set(map, "filter", filter));
    ASSERT_TRUE(Set(map, "wrap", wrap));
    UpdateAt(map);
  }

  // The mono value at picture point (x, y), y down, with a footprint of `across` texels of
  // level 0 along the picture's x one pixel right and `down` along its y one pixel down.
  float At(const Grey& g, double x, double y, float across = 0, float down = 0) {
    sc.duvwDx = Point3(across / g.width, 0, 0);
    sc.duvwDy = Point3(0, -down / g.height, 0);  // v runs up, the rows down
    return MonoAt(static_cast<float>(x), static_cast<float>(1 - y));
  }

  TempFolder folder;
  int written = 0;
};

Grey Pattern(int width, int height) {
  Grey g{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) g.values.push_back(((x * 37 + y * 91) % 256) / 255.0f);
  return g;
}

// With a footprint of 2^k texels, trilinear reads level k; at a texel's centre that is the
// texel itself. Sides of odd size and of one texel included.
TEST_F(TextureFilterTest, EachLevelIsTheMeanOfTheAreaItsTexelsCover) {
  for (auto size : {std::make_pair(8, 8), std::make_pair(6, 5), std::make_pair(7, 1)}) {
    Grey image = Pattern(size.first, size.second);
    Show(image, kTrilinear);
    Grey level = image;
    for (int k = 1; level.width > 1 || level.height > 1; ++k) {
      level = Downsampled(level);
      float texels = static_cast<float>(1 << k);
      for (int j = 0; j < level.height; ++j)
        for (int i = 0; i < level.width; ++i) {
          double x = (i + 0.5) / level.width, y = (j + 0.5) / level.height;
          EXPECT_NEAR(At(image, x, y, texels), level.At(i, j), 2e-4f)
              << size.first << "x" << size.second << " level " << k << " texel " << i << ", " << j;
        }
    }
  }
}

TEST_F(TextureFilterTest, TrilinearBlendsTheTwoLevelsAroundTheFootprint) {
  Grey image = Pattern(8, 8);
  Show(image, kTrilinear);
  Grey level1 = Downsampled(image), level2 = Downsampled(level1);
  const struct {
    double x, y;
    float texels, between;  // the footprint, and how far it lies from level 1 to level 2
  } cases[] = {
      {0.37, 0.61, std::pow(2.0f, 1.25f), 0.25f},
      {0.9, 0.05, std::pow(2.0f, 1.5f), 0.5f},
      {0.2, 0.7, std::pow(2.0f, 1.75f), 0.75f},
  };
  for (const auto& c : cases) {
    float expected =
        Bilinear(level1, c.x, c.y) * (1 - c.between) + Bilinear(level2, c.x, c.y) * c.between;
    EXPECT_NEAR(At(image, c.x, c.y, c.texels), expected, 5e-4f) << c.x << ", " << c.y;
    // The footprint's longer side decides, whichever of x and y it lies along.
    EXPECT_NEAR(At(image, c.x, c.y, 0.5f, c.texels), expected, 5e-4f) << c.x << ", " << c.y;
  }
  // Under one texel, and beyond the last level, a level itself.
  EXPECT_NEAR(At(image, 0.37, 0.61, 0.5f), Bilinear(image, 0.37, 0.61), 1e-6f);
  EXPECT_NEAR(At(image, 0.37, 0.61, 1000.0f), Downsampled(level2).At(0, 0), 2e-4f);
}

TEST_F(TextureFilterTest, NearestAndBilinearReadLevelZeroWhateverTheFootprint) {
  Grey image = Pattern(6, 5);
  const struct { double x, y; } points[] = {{0.37, 0.61}, {0.01, 0.99}, {0.5, 0.5}, {1.3, -0.25}};
  for (int filter : {kNearest, kBilinear}) {
    Show(image, filter);
    for (const auto& p : points) {
      double x = p.x - std::floor(p.x), y = p.y - std::floor(p.y);
      float expected = filter == kBilinear
                           ? Bilinear(image, p.x, p.y)
                           : image.At(static_cast<int>(x * 6), static_cast<int>(y * 5));
      EXPECT_NEAR(At(image, p.x, p.y, 16.0f, 16.0f), expected, 1e-5f)
          << (filter == kNearest ? "nearest" : "bilinear") << " at " << p.x << ", " << p.y;
    }
  }
}

// Stripes one texel wide down the picture, seen with a footprint 8 texels long down them and one
// across: trilinear blurs them to their mean, anisotropic keeps each stripe, and a footprint
// longer than the taps can cover falls back to a coarser level.
TEST_F(TextureFilterTest, AnisotropicTapsAlongTheFootprintKeepWhatTrilinearBlurs) {
  Grey stripes{16, 16, {}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) stripes.values.push_back(x % 2 ? 1.0f : 0.0f);
  const double x = 5.5 / 16, y = 0.4;  // the middle of a bright stripe
  Show(stripes, kTrilinear);
  EXPECT_NEAR(At(stripes, x, y, 1, 8), 0.5f, 1e-3f) << "trilinear at level 3";
  Show(stripes, kAnisotropic);
  EXPECT_NEAR(At(stripes, x, y, 1, 8), 1.0f, 1e-3f) << "8 taps at level 0";
  EXPECT_NEAR(At(stripes, x - 1.0 / 16, y, 1, 8), 0.0f, 1e-3f) << "the dark stripe beside";
  EXPECT_NEAR(At(stripes, x, y, 8, 1), 0.5f, 1e-3f) << "along x the stripes are averaged";
  // 64 texels long: 16 taps at most, each 4 texels long, level 2, where the stripes are grey.
  EXPECT_NEAR(At(stripes, x, y, 1, 64), 0.5f, 1e-3f);
  // A point footprint is a bilinear tap of level 0.
  EXPECT_NEAR(At(stripes, x + 0.25 / 16, y), 0.75f, 1e-3f);
}

// Beyond the edges, on a picture of 4 by 1 texels (about 0.1, 0.2, 0.3, 0.4), read at texel centres
// so that nearest and bilinear agree, and between the edge texels, where they differ by the wrap.
TEST_F(TextureFilterTest, WrapModesSayWhatLiesBeyondTheEdges) {
  Grey ramp{4, 1, {0.1f, 0.2f, 0.3f, 0.4f}};
  const struct {
    int wrap;
    double x;
    int texel, other;  // the value expected is the mean of these two texels
  } cases[] = {
      {kRepeat, 1.125, 0, 0},  {kRepeat, -0.125, 3, 3}, {kRepeat, 1.0, 3, 0},
      {kClamp, 1.125, 3, 3},   {kClamp, -3.0, 0, 0},    {kClamp, 1.0, 3, 3},
      {kClamp, 0.0, 0, 0},     {kMirror, 1.125, 3, 3},  {kMirror, 1.375, 2, 2},
      {kMirror, -0.125, 0, 0}, {kMirror, -0.375, 1, 1}, {kMirror, 2.125, 0, 0},
      {kMirror, 1.0, 3, 3},    {kMirror, 0.0, 0, 0},
  };
  const char* names[] = {"repeat", "clamp", "mirror"};
  for (int filter : {kBilinear, kTrilinear}) {
    for (const auto& c : cases) {
      Show(ramp, filter, c.wrap);
      float expected = (ramp.values[size_t(c.texel)] + ramp.values[size_t(c.other)]) / 2;
      EXPECT_NEAR(At(ramp, c.x, 0.5), expected, 1e-6f) << names[c.wrap] << " at x " << c.x;
    }
  }
  Show(ramp, kNearest, kMirror);
  EXPECT_NEAR(At(ramp, 1.1, 0.5), ramp.values[3], 1e-6f);
  EXPECT_NEAR(At(ramp, 1.3, 0.5), ramp.values[2], 1e-6f);
}

// UDIM tiles, each over its unit square of UV: tile 1001 a ramp of two texels, 1002 flat. Within
// a tile the lookup clamps at its edges, whatever the wrap mode, rather than blending in the
// tile's far side; where no tile is, black with alpha 0.
TEST_F(TextureFilterTest, UdimTilesAreEachReadOverTheirSquareAndClampedAtTheirEdges) {
  const unsigned char ramp[] = {25, 230}, flat[] = {128, 128};
  ASSERT_TRUE(stbi_write_png(JoinPath(folder.Path(), "mask.1001.png").c_str(), 2, 1, 1, ramp, 2));
  ASSERT_TRUE(stbi_write_png(JoinPath(folder.Path(), "mask.1002.png").c_str(), 2, 1, 1, flat, 2));
  ASSERT_TRUE(Set(map, "filename", CStr(JoinPath(folder.Path(), "mask.<UDIM>.png").c_str())));
  const struct {
    float u, v;
    AColor expected;
  } cases[] = {
      {0.25f, 0.5f, AColor(25 / 255.0f, 25 / 255.0f, 25 / 255.0f, 1)},
      {0.01f, 0.5f, AColor(25 / 255.0f, 25 / 255.0f, 25 / 255.0f, 1)},
      {0.99f, 0.5f, AColor(230 / 255.0f, 230 / 255.0f, 230 / 255.0f, 1)},
      {1.5f, 0.99f, AColor(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1)},
      {2.5f, 0.5f, AColor(0, 0, 0, 0)},   // 1003: none
      {0.5f, 1.5f, AColor(0, 0, 0, 0)},   // 1011: none
      {-0.5f, 0.5f, AColor(0, 0, 0, 0)},  // left of every tile
      {0.5f, -0.5f, AColor(0, 0, 0, 0)},  // below every tile
  };
  for (int filter : {kBilinear, kTrilinear})
    for (int wrap : {kRepeat, kMirror}) {
      ASSERT_TRUE(Set(map, "filter", filter));
      ASSERT_TRUE(Set(map, "wrap", wrap));
      UpdateAt(map);
      for (const auto& c : cases) {
        AColor got = ColorAt(c.u, c.v);
        EXPECT_NEAR(got.r, c.expected.r, 1e-6f) << "at " << c.u << ", " << c.v;
        EXPECT_EQ(got.a, c.expected.a) << "at " << c.u << ", " << c.v;
      }
    }
}

}  // namespace
