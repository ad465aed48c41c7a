// The effects' values, computed here on their own: the glow's falloff pixel by pixel, a glow
// that does only that, the same glow to the byte on helper threads and into a final image used
// again, and a colour correction weighted by the share of samples it selects.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effects.h"
#include "gbuffer.h"
#include "image.h"
#include "pixel_coverage.h"
#include "task_queue.h"

namespace {

// A G-buffer of one sample a pixel, id `id` at (cx, cy) and 0 elsewhere.
GBuffer OneTaggedPixel(int w, int h, int cx, int cy, int id) {
  GBuffer g(w, h, 1);
  PixelCoverage pixel(false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      pixel.Clear();
      pixel.Add(-1, -1, x == cx && y == cy ? id : 0);
      g.Store(x, y, pixel);
    }
  return g;
}

TEST(EffectValuesTest, AGlowAddsItsGaussianFalloffAndNothingElse) {
  const int w = 11, h = 11, radius = 3;
  const AColor ground(0.1f, 0.2f, 0.3f, 1.0f);
  Image beauty(w, h, ground);
  GBuffer gbuffer = OneTaggedPixel(w, h, 5, 5, 4);
  Effect glow;
  glow.kind = EffectKind::Glow;
  glow.id = 4;
  glow.colour = AColor(1.0f, 0.5f, 0.25f, 1.0f);  // a gain, were it taken for a correction
  glow.size = radius;
  glow.intensity = 2.0f;
  Image final = ApplyEffects({glow}, beauty, gbuffer);

  // A Gaussian of sigma radius / 3 over -radius..radius, its weights summing to 1, along x and
  // then along y.
  double weight[2 * radius + 1], sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += weight[i + radius] = std::exp(-0.5 * i * i);
  for (double& v : weight) v /= sum;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int dx = x - 5, dy = y - 5;
      double g = std::abs(dx) <= radius && std::abs(dy) <= radius
                     ? weight[dx + radius] * weight[dy + radius]
                     : 0.0;
      const AColor& c = final.At(x, y);
      EXPECT_NEAR(ground.r + 2.0 * 1.0 * g, c.r, 1e-6) << x << ", " << y;
      EXPECT_NEAR(ground.g + 2.0 * 0.5 * g, c.g, 1e-6) << x << ", " << y;
      EXPECT_NEAR(ground.b + 2.0 * 0.25 * g, c.b, 1e-6) << x << ", " << y;
      EXPECT_EQ(1.0f, c.a) << x << ", " << y;
    }
}

// Rows in bands on three helpers, some of them busy at first, against one thread: a frame with
// partly covered pixels near every edge, large enough for several bands, and a radius that
// reaches across them.
TEST(EffectValuesTest, AGlowOnHelpersIsTheSameToTheByte) {
  const int w = 400, h = 130, samples = 4;
  GBuffer gbuffer(w, h, samples);
  PixelCoverage pixel(false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      pixel.Clear();
      for (int s = 0; s < samples; ++s) pixel.Add(-1, -1, (x * 7 + y * 3 + s) % 11 < 3 ? 6 : 0);
      gbuffer.Store(x, y, pixel);
    }
  Image beauty(w, h, AColor(0.3f, 0.1f, 0.7f, 1.0f));
  for (int i = 0; i < w * h; ++i) beauty.pixels[i].r = 0.001f * i;
  Effect glow;
  glow.kind = EffectKind::Glow;
  glow.id = 6;
  glow.colour = AColor(0.9f, 0.4f, 0.1f, 1.0f);
  for (float size : {0.0f, 5.0f, 19.0f}) {
    glow.size = size;
    glow.intensity = 1.3f;
    Image alone = ApplyEffects({glow}, beauty, gbuffer);
    TaskQueue helpers(3);
    helpers.Post([] { Sleep(20); });
    Image shared = ApplyEffects({glow}, beauty, gbuffer, &helpers);
    ASSERT_EQ(alone.pixels.size(), shared.pixels.size());
    int differ = 0;
    for (size_t i = 0; i < alone.pixels.size(); ++i)
      differ += std::memcmp(&alone.pixels[i], &shared.pixels[i], sizeof(AColor)) != 0;
    EXPECT_EQ(0, differ) << "pixels that differ with a glow of size " << size;
    EXPECT_NE(
        0, std::memcmp(&alone.pixels[w * 65 + 200], &beauty.pixels[w * 65 + 200], sizeof(AColor)))
        << "the glow left the middle of the frame as it was (size " << size << ")";
  }
}

// A final image given to be used again holds the effects of this frame alone, whatever it held
// and whatever its size: the effects add to the copy of the beauty made in it.
TEST(EffectValuesTest, AFinalImageUsedAgainIsTheSameAsANewOne) {
  const int w = 23, h = 17;
  Image beauty(w, h, AColor(0.2f, 0.3f, 0.4f, 1.0f));
  GBuffer gbuffer = OneTaggedPixel(w, h, 9, 8, 4);
  Effect glow;
  glow.kind = EffectKind::Glow;
  glow.id = 4;
  glow.size = 4;
  Effect correct;
  correct.kind = EffectKind::ColourCorrect;
  correct.id = 4;
  correct.colour = AColor(0.5f, 2.0f, 1.0f, 1.0f);
  const std::vector<Effect> effects = {glow, correct};
  Image fresh = ApplyEffects(effects, beauty, gbuffer);
  struct Case {
    const char* what;
    Image before;
  };
  Case cases[] = {
      {"of the frame's size, another frame's glow in it", Image(w, h, AColor(9, 9, 9, 9))},
      {"of another size", Image(w + 5, h - 3, AColor(9, 9, 9, 9))},
      {"empty", Image()}};
  TaskQueue helpers(2);
  for (Case& c : cases) {
    Image final = std::move(c.before);
    ApplyEffects(effects, beauty, gbuffer, &final, &helpers);
    ASSERT_EQ(w, final.width) << c.what;
    ASSERT_EQ(h, final.height) << c.what;
    ASSERT_EQ(fresh.pixels.size(), final.pixels.size()) << c.what;
    EXPECT_EQ(0, std::memcmp(fresh.pixels.data(), final.pixels.data(),
                             fresh.pixels.size() * sizeof(AColor)))
        << "a final image " << c.what;
  }
}

TEST(EffectValuesTest, AColourCorrectionIsWeightedByTheShareOfSamplesItSelects) {
  struct Case {
    int tagged;  // of 4 samples
    double weight;
  };
  const Case cases[] = {{0, 0.0}, {1, 0.25}, {2, 0.5}, {4, 1.0}};
  const AColor before(0.4f, 0.2f, 0.1f, 0.8f);
  Effect correct;
  correct.kind = EffectKind::ColourCorrect;
  correct.id = 3;
  correct.colour = AColor(0.5f, 1.0f, 2.0f, 1.0f);
  correct.saturation = 0.5f;
  correct.brightness = 0.1f;
  // The correction in full: gain, then halfway to the luminance, then the brightness added.
  double r = 0.4 * 0.5, g = 0.2 * 1.0, b = 0.1 * 2.0;
  double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double full[3] = {luminance + (r - luminance) * 0.5 + 0.1, luminance + (g - luminance) * 0.5 + 0.1,
                    luminance + (b - luminance) * 0.5 + 0.1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tagged);
    GBuffer gbuffer(1, 1, 4);
    PixelCoverage pixel(false);
    pixel.Clear();
    for (int s = 0; s < 4; ++s) pixel.Add(-1, -1, s < c.tagged ? 3 : 0);
    gbuffer.Store(0, 0, pixel);
    Image final = ApplyEffects({correct}, Image(1, 1, before), gbuffer);
    const AColor& out = final.At(0, 0);
    EXPECT_NEAR(0.4 + (full[0] - 0.4) * c.weight, out.r, 1e-6);
    EXPECT_NEAR(0.2 + (full[1] - 0.2) * c.weight, out.g, 1e-6);
    EXPECT_NEAR(0.1 + (full[2] - 0.1) * c.weight, out.b, 1e-6);
    EXPECT_EQ(0.8f, out.a);
  }
}

}  // namespace
