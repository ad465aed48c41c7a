// Checker, Gradient and Noise through the real module: their patterns over UV, the cache that
// Update fills, keyed parameters and the bump that each gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "animate_mode.h"
#include "fixtures/sample_shade_context.h"
#include "fixtures/stdmaps_module.h"
#include "map_fixture.h"
#include "param_names.h"

namespace {

// Four significant digits hide the rounding noise of blends, so that equal text means equal
// colours for these tests.
std::string Text(const AColor& c) {
  char out[96];
  snprintf(out, sizeof out, "(%.4g, %.4g, %.4g, %.4g)", c.r, c.g, c.b, c.a);
  return out;
}
std::string Text(const Point3& p) {
  char out[96];
  // + 0 shows -0 as 0: a flat direction has no sign.
  snprintf(out, sizeof out, "(%.4g, %.4g, %.4g)", p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
  return out;
}

// The two colours share no channel, so in a blend of them red shows the weight of color1 and blue
// that of color2.
const AColor kRed(1, 0, 0, 1), kBlue(0, 0, 1, 1);

TEST_F(MapTest, CheckerAlternatesItsColoursOverTheTiledSquare) {
  ASSERT_NE(Make("Checker"), nullptr);
  UpdateAt(map);
  EXPECT_EQ(Text(ColorAt(0.1f, 0.1f)), Text(AColor(0, 0, 0, 1))) << "black at the origin";
  EXPECT_EQ(Text(ColorAt(0.3f, 0.1f)), Text(AColor(1, 1, 1, 1)));

  ASSERT_TRUE(Set(map, "color1", kRed));
  ASSERT_TRUE(Set(map, "color2", AColor(0, 0.5f, 1, 1)));
  UpdateAt(map);
  // At the default tiling of 4 a square is 0.25 wide, and color2 is expected where the two square
  // numbers add up to an odd number. (0.3, 0.1) lies in squares 1 and 0, which is odd; (-0.1, 0.1)
  // lies in -1 and 0, also odd, so squares must be counted by rounding down, not towards zero.
  const struct {
    float u, v;
    bool second;
  } cases[] = {
      {0.1f, 0.1f, false}, {0.3f, 0.1f, true},    {0.3f, 0.3f, false},
      {0.1f, 0.3f, true},  {0.25f, 0.0f, true},  // a square's lower edge belongs to it
      {-0.1f, 0.1f, true}, {-0.1f, -0.1f, false}, {1.1f, 0.1f, false},  // beyond 0..1 it repeats
  };
  for (const auto& c : cases) {
    AColor expected = c.second ? AColor(0, 0.5f, 1, 1) : kRed;
    EXPECT_EQ(Text(ColorAt(c.u, c.v)), Text(expected)) << "at " << c.u << ", " << c.v;
    // Mono is the plain mean of the three channels, without luminance weights: 1/3 for red and (0
    // + 0.5 + 1) / 3 = 0.5 for color2.
    EXPECT_FLOAT_EQ(MonoAt(c.u, c.v), (expected.r + expected.g + expected.b) / 3);
  }
}

TEST_F(MapTest, EvaluationReadsTheCacheThatUpdateFills) {
  ASSERT_NE(Make("Checker"), nullptr);
  EXPECT_EQ(UpdateAt(map), FOREVER);
  ASSERT_TRUE(Set(map, "color1", kRed));
  // Set alone must not change what evaluation returns: until the next Update, the map still gives
  // the black it cached.
  EXPECT_EQ(Text(ColorAt(0.1f, 0.1f)), Text(AColor(0, 0, 0, 1))) << "before Update";
  UpdateAt(map);
  EXPECT_EQ(Text(ColorAt(0.1f, 0.1f)), Text(kRed)) << "the edit emptied the cache";

  // Keyed tiling: 4 at frame 0, 8 at frame 10.
  SetAnimateMode(TRUE);
  ASSERT_TRUE(Set(map, "tiling", 8.0f, 10 * TICKS_PER_FRAME));
  SetAnimateMode(FALSE);
  // After the last key the value holds for good, so validity runs from frame 10 to infinity.
  // Between the keys it is the single instant asked for, and at frame 0 it reaches back without
  // limit but ends at the first key.
  EXPECT_EQ(UpdateAt(map, 10 * TICKS_PER_FRAME), Interval(10 * TICKS_PER_FRAME, TIME_PosInfinity));
  // With 8 squares, u = 0.15 gives 1.2 and v = 0.05 gives 0.4, so squares 1 and 0 and the white
  // color2. With 4 squares both fall in square 0, and the same point is red.
  EXPECT_EQ(Text(ColorAt(0.15f, 0.05f)), Text(AColor(1, 1, 1, 1))) << "squares of 1/8";
  EXPECT_EQ(UpdateAt(map, 5 * TICKS_PER_FRAME), Interval(5 * TICKS_PER_FRAME, 5 * TICKS_PER_FRAME));
  EXPECT_EQ(UpdateAt(map, 0), Interval(TIME_NegInfinity, 0));
  EXPECT_EQ(Text(ColorAt(0.15f, 0.05f)), Text(kRed)) << "squares of 1/4";

  EXPECT_FALSE(Set(map, "tiling", 0.0f)) << "below the range";
}

TEST_F(MapTest, GradientBlendsAlongUOrOutFromTheCentre) {
  ASSERT_NE(Make("Gradient"), nullptr);
  ASSERT_TRUE(Set(map, "color1", kRed));
  ASSERT_TRUE(Set(map, "color2", kBlue));
  const AColor half(0.5f, 0, 0.5f, 1);
  // Type 0 takes u as the blend weight and ignores v. Type 1 takes twice the distance from (0.5,
  // 0.5): u = 0.75 is 0.25 away and gives one half, while the corner (1, 1) gives about 1.41 and
  // is held at 1.
  const struct {
    int type;
    float u, v;
    AColor expected;
  } cases[] = {
      {0, 0.0f, 0.3f, kRed},  {0, 0.5f, 0.9f, half},  {0, 1.0f, 0.0f, kBlue},
      {0, -2.0f, 0.5f, kRed}, {0, 3.0f, 0.5f, kBlue},  // the ends hold beyond 0..1
      {1, 0.5f, 0.5f, kRed},  {1, 0.75f, 0.5f, half}, {1, 0.5f, 0.25f, half},
      {1, 1.0f, 0.5f, kBlue}, {1, 1.0f, 1.0f, kBlue},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Set(map, "type", c.type));
    UpdateAt(map);
    EXPECT_EQ(Text(ColorAt(c.u, c.v)), Text(c.expected))
        << "type " << c.type << " at " << c.u << ", " << c.v;
  }
  EXPECT_FALSE(Set(map, "type", 2));
}

TEST_F(MapTest, ABumpTiltsTheNormalDownTheSlope) {
  ASSERT_NE(Make("Gradient"), nullptr);  // black to white: the mean rises by 1 along u
  UpdateAt(map);
  sc.uvw = Point3(0.5f, 0.5f, 0);
  // The slope of 1 along u comes back as -0.1 in x: the perturbation points against the slope, at
  // a tenth of its size.
  EXPECT_EQ(Text(map->EvalNormalPerturb(sc)), Text(Point3(-0.1f, 0, 0)));

  ASSERT_TRUE(Set(map, "type", 1));  // radial: flat at the centre, rising outwards
  UpdateAt(map);
  // Straight above the centre the radial gradient rises along v alone, so x must vanish, up to
  // rounding, and y must be negative.
  sc.uvw = Point3(0.5f, 0.75f, 0);
  Point3 up = map->EvalNormalPerturb(sc);
  EXPECT_NEAR(up.x, 0, 1e-6);
  EXPECT_LT(up.y, 0) << "tilted towards the centre, down the slope: " << Text(up);
}

TEST_F(MapTest, NoiseIsAFractalBetweenItsColours) {
  ASSERT_NE(Make("Noise"), nullptr);
  UpdateAt(map);
  // The limits start crossed over, so that the first sample within 0..1 sets both of them.
  float low = 1, high = 0;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) {
      float value = MonoAt(i / 40.0f, j / 40.0f);
      low = std::min(low, value);
      high = std::max(high, value);
      ASSERT_GE(value, 0.0f);
      ASSERT_LE(value, 1.0f);
    }
  EXPECT_GT(high - low, 0.3f) << "the noise varies";

  ASSERT_TRUE(Set(map, "color1", kRed));
  ASSERT_TRUE(Set(map, "color2", kBlue));
  UpdateAt(map);
  // For Noise, mono is the blend weight itself, not the mean of the colour. The mean of any blend
  // of red and blue is 1/3, whereas here the value has to rebuild the colour as (1 - value, 0,
  // value).
  float value = MonoAt(0.37f, 0.61f);
  EXPECT_EQ(Text(ColorAt(0.37f, 0.61f)), Text(AColor(1 - value, 0, value, 1)));

  // One octave is zero (0.5) at every lattice point, which lies a size apart.
  ASSERT_TRUE(Set(map, "octaves", 1));
  ASSERT_TRUE(Set(map, "size", 0.125f));
  UpdateAt(map);
  // With a size of 0.125 these points are lattice steps 0, 1, 4 and -2 in u and step 3 in v. The
  // next check moves u to 0.06, about half a step, where the noise must leave 0.5.
  for (float u : {0.0f, 0.125f, 0.5f, -0.25f}) EXPECT_FLOAT_EQ(MonoAt(u, 0.375f), 0.5f) << u;
  EXPECT_NE(MonoAt(0.06f, 0.375f), 0.5f);
}

TEST_F(MapTest, NoiseChangesWithSeedAndPhaseAndRepeatsItself) {
  ASSERT_NE(Make("Noise"), nullptr);
  const float u = 0.37f, v = 0.61f;
  const struct {
    const char* what;
    int seed;
    float phase;
  } settings[] = {{"defaults", 0, 0.0f}, {"seed 1", 1, 0.0f}, {"phase 0.5", 0, 0.5f}};
  float values[3];
  // Each setting differs from the defaults in one parameter only, so a changed value can be put
  // down to the seed or to the phase. Both are set every time, which undoes the setting before.
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(Set(map, "seed", settings[k].seed));
    ASSERT_TRUE(Set(map, "phase", settings[k].phase));
    UpdateAt(map);
    values[k] = MonoAt(u, v);
    EXPECT_EQ(MonoAt(u, v), values[k]) << settings[k].what << ": the same sample twice";
  }
  EXPECT_NE(values[0], values[1]) << "the seed changes the pattern";
  EXPECT_NE(values[0], values[2]) << "the phase moves the pattern";

  // An animated phase moves the pattern from frame to frame.
  SetAnimateMode(TRUE);
  ASSERT_TRUE(Set(map, "seed", 0));
  ASSERT_TRUE(Set(map, "phase", 0.0f, 0));
  ASSERT_TRUE(Set(map, "phase", 0.5f, 10 * TICKS_PER_FRAME));
  SetAnimateMode(FALSE);
  EXPECT_EQ(UpdateAt(map, 10 * TICKS_PER_FRAME), Interval(10 * TICKS_PER_FRAME, TIME_PosInfinity));
  // The keyed phase is exactly 0.5 here and the seed is 0 again, the same inputs as the third
  // setting, so the floats must be equal and not merely close. Frame 0 matches the defaults in the
  // same way.
  EXPECT_EQ(MonoAt(u, v), values[2]);
  UpdateAt(map, 0);
  EXPECT_EQ(MonoAt(u, v), values[0]);
}

// Far from the origin (beyond the 2^30 cells that the lattice counts) the noise is still a value
// between its colours: the offset in a cell once grew there until the fade of it was NaN. The
// phase, the third coordinate, is bounded by its range, so it tests the edge of that range.
TEST_F(MapTest, NoiseFarFromTheOriginIsStillAValueOfThePattern) {
  ASSERT_NE(Make("Noise"), nullptr);
  ASSERT_TRUE(Set(map, "size", 0.001f));
  ASSERT_FALSE(Set(map, "phase", 2147483648.0f)) << "the phase is bounded by its range";
  for (float phase : {-10000.0f, 10000.0f}) {
    ASSERT_TRUE(Set(map, "phase", phase));
    UpdateAt(map);
    for (float uv : {0.5f, 2e6f, 3e6f, 1e9f, -1e9f, 3e38f}) {
      float mono = MonoAt(uv, uv);
      EXPECT_TRUE(mono >= 0.0f && mono <= 1.0f) << "phase " << phase << ", u = v = " << uv
                                                << ": " << mono;
    }
  }
}

}  // namespace
