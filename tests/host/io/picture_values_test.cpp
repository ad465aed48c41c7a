// The values the pictures hold, computed here on their own: the sRGB curve of the PNGs, and the
// EXR's channels read back by another reader (tinyexr), each channel from its own source.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "exr_channels.h"
#include "frame_exr.h"
#include "host_paths.h"
#include "pixel_coverage.h"
#include "png_file.h"
#include "temp_folder.h"

namespace {

// IEC 61966-2-1, rounded to the nearest byte.
int SrgbByte(double linear) {
  // The two pieces meet at 0.0031308: a straight line below it, a power above. 0.5 gives 1.055 *
  // 0.7492 - 0.055 = 0.7354.
  double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  // Clamped before scaling, so 2.0 gives 255 and -1.0 gives 0. Adding 0.5 before the floor rounds
  // to nearest: 0.7354 * 255 + 0.5 = 188.02, so 188.
  return static_cast<int>(std::floor(std::min(1.0, std::max(0.0, v)) * 255 + 0.5));
}

TEST(PictureValuesTest, PngBytesFollowTheSrgbCurve) {
  struct Case {
    float linear;
    int byte;
  };
  // Written out as numbers, so they check the curve without going through SrgbByte.
  const Case known[] = {{0.5f, 188}, {0.2f, 124}, {0.0f, 0}, {1.0f, 255}, {2.0f, 255}, {-1.0f, 0}};
  // One row of pixels: the known values first, then a ramp of 1000 steps.
  Image image(static_cast<int>(std::size(known)) + 1000, 1);
  for (size_t i = 0; i < std::size(known); ++i) image.pixels[i] = AColor(known[i].linear, 0, 0, 1);
  for (int i = 0; i < 1000; ++i) {
    float v = i / 999.0f;
    // Red, green and blue follow different slopes, so channels that were swapped would show. The
    // last step, 999 / 999, is exactly 1.
    image.pixels[std::size(known) + i] = AColor(v, v * v, v * 0.5f, v);
  }
  Picture8 picture = ToSrgb(image, 4);
  for (size_t i = 0; i < std::size(known); ++i)
    EXPECT_EQ(known[i].byte, picture.At(static_cast<int>(i), 0)[0]) << "linear " << known[i].linear;
  for (int i = 0; i < 1000; ++i) {
    const AColor& c = image.pixels[std::size(known) + i];
    const unsigned char* p = picture.At(static_cast<int>(std::size(known)) + i, 0);
    EXPECT_EQ(SrgbByte(c.r), p[0]) << c.r;
    EXPECT_EQ(SrgbByte(c.g), p[1]) << c.g;
    EXPECT_EQ(SrgbByte(c.b), p[2]) << c.b;
    // An alpha of 0.5 would be 128 here, where the curve would make it 188.
    EXPECT_EQ(static_cast<int>(std::floor(c.a * 255 + 0.5)), p[3]) << "alpha stays linear: " << c.a;
  }
}

TEST(PictureValuesTest, TheExrHoldsEachChannelsOwnValues) {
  // Values a half float holds exactly, different in every channel and pixel.
  Image beauty(2, 1), final(2, 1);
  beauty.pixels = {AColor(0.25f, 0.5f, 0.75f, 1.0f), AColor(2.0f, 0.125f, 4.0f, 0.5f)};
  final.pixels = {AColor(1.5f, 0.0625f, 3.0f, 0.25f), AColor(0.375f, 8.0f, 0.5f, 1.0f)};
  GBuffer gbuffer(2, 1, 1);
  PixelCoverage pixel(false);
  for (int x = 0; x < 2; ++x) {
    pixel.Clear();
    // The last argument is the id expected back in the "id" channel: 7 at x = 0, 200 at x = 1.
    pixel.Add(-1, -1, x == 0 ? 7 : 200);
    gbuffer.Store(x, 0, pixel);
  }
  MatteKeys keys;
  Scene scene;
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string path = JoinPath(folder.Path(), "frame.exr");
  Failure failure;
  ASSERT_TRUE(WriteFrameExr(path, {&beauty, &final, &gbuffer, &keys, &scene, &scene.camera, 0, false}, &failure))
      << failure.message;
  auto channels = ReadExrChannels(path);
  const struct {
    const char* name;
    const Image* image;
    // A pointer to member, so that one loop can compare any of r, g, b and a.
    float AColor::*channel;
  } expected[] = {
      {"R", &beauty, &AColor::r},       {"G", &beauty, &AColor::g},
      {"B", &beauty, &AColor::b},       {"A", &beauty, &AColor::a},
      {"final.R", &final, &AColor::r},  {"final.G", &final, &AColor::g},
      {"final.B", &final, &AColor::b},  {"final.A", &final, &AColor::a},
  };
  for (const auto& e : expected) {
    // Checked before the values are indexed: a channel that is absent or too short stops the test
    // here.
    ASSERT_EQ(2u, channels[e.name].size()) << e.name;
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(e.image->pixels[x].*e.channel, channels[e.name][x]) << e.name << " at " << x;
  }
  EXPECT_EQ((std::vector<float>{7, 200}), channels["id"]);
}

}  // namespace
