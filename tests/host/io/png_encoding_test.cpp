// The host's PNG encoder against stb_image_write's own, compiled here on its own: the same
// bytes for pictures that take each path of the encoder (every filter, long and short matches,
// full hash chains, matches across the 32 KB window, and stored blocks for noise), and files
// that a PNG reader takes back pixel for pixel.
#include "png_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stb_image.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace {

// A fixed mix of shifts and wrapping multiplications, with no state: the same argument gives the
// same bits in every run, so a failure can be repeated.
uint32_t Noise(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  return x ^ (x >> 16);
}

// `byte` gives the value of channel c at x, y as an int, which may pass 255: Pixels keeps its low
// eight bits.
struct Picture {
  const char* name;
  int width, height, channels;
  std::function<int(int x, int y, int c)> byte;
};

// Between them the pictures have one, two, three and four channels.
const Picture kPictures[] = {
    {"one grey pixel", 1, 1, 1, [](int, int, int) { return 7; }},
    {"one RGBA pixel", 1, 1, 4, [](int, int, int c) { return 60 * c + 3; }},
    {"a small RGB picture", 3, 2, 3, [](int x, int y, int c) { return 40 * x + 90 * y + c; }},
    {"grey with alpha, odd sizes", 17, 5, 2, [](int x, int y, int c) { return (x * y + c) * 11; }},
    {"a smooth gradient", 200, 120, 3,
     [](int x, int y, int c) { return (x + 2 * y + 30 * c) & 255; }},
    {"a diagonal ramp for Paeth", 129, 77, 4,
     [](int x, int y, int c) { return (x * 3 + y * 5 + c * 17 + (x * y) / 64) & 255; }},
    {"one colour over more than the window", 400, 100, 3, [](int, int, int c) { return 90 + c; }},
    {"stripes seven wide", 256, 64, 1, [](int x, int, int) { return x % 7 * 30; }},
    {"rows that repeat shifted", 150, 90, 3,
     [](int x, int y, int c) { return (Noise(x + y % 3) >> (8 * c)) & 255; }},
    {"four levels of noise: full hash chains", 300, 300, 3,
     [](int x, int y, int c) { return (Noise(x * 7919 + y * 131 + c) & 3) * 80; }},
    {"noise: stored blocks", 96, 80, 4,
     [](int x, int y, int c) { return Noise(x * 4 + c + y * 1000) & 255; }},
    {"a few shapes on a ground", 320, 240, 3, [](int x, int y, int c) {
       // A disc of radius 60 (3600 is its square), spanning x from 101 to 219. It does not reach
       // the rectangle tested next, which ends at x = 89, so the order of the two tests does not
       // matter.
       int dx = x - 160, dy = y - 120;
       // The last term adds 0, 1 or 2, so that the disc is not quite flat.
       if (dx * dx + dy * dy < 3600) return 200 - c * 40 + (x ^ y) % 3;
       if (x > 20 && x < 90 && y > 30 && y < 200) return 30 + c * 50;
       return 24;
     }},
};

// Rows from the top, channels interleaved and no padding between rows, the layout that both
// encoders are handed. The cast wraps large values: 715, from the grey picture with alpha at x =
// 16, y = 4, c = 1, becomes 203.
std::vector<unsigned char> Pixels(const Picture& p) {
  std::vector<unsigned char> pixels;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < p.channels; ++c) pixels.push_back(static_cast<unsigned char>(p.byte(x, y, c)));
  return pixels;
}

// stb_image_write's settings for compression level and filter are left at their defaults, so those
// are what the host's encoder has to match.
TEST(PngEncodingTest, GivesStbImageWritesBytesForEveryKindOfPicture) {
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.name);
    std::vector<unsigned char> pixels = Pixels(p), ours;
    ASSERT_TRUE(EncodePngBytes(pixels.data(), p.width, p.height, p.channels, &ours));
    int length = 0;
    // The second argument is the stride in bytes, a row without padding. The buffer returned
    // belongs to the caller.
    unsigned char* theirs = stbi_write_png_to_mem(pixels.data(), p.width * p.channels, p.width,
                                                  p.height, p.channels, &length);
    ASSERT_NE(nullptr, theirs);
    std::vector<unsigned char> expected(theirs, theirs + length);
    // Copied and freed before the next ASSERT, which would return from the test and leave the
    // buffer allocated.
    STBIW_FREE(theirs);
    ASSERT_EQ(expected.size(), ours.size());
    // Ends at the size when all bytes agree. The sizes were found equal above, so one bound serves
    // both vectors.
    size_t first = 0;
    while (first < ours.size() && ours[first] == expected[first]) ++first;
    EXPECT_EQ(expected.size(), first) << "the bytes differ from byte " << first << " of "
                                      << expected.size();

    int w = 0, h = 0, channels = 0;
    // The last argument asks for pixels with the picture's own channel count, while `channels`
    // receives the count the file itself declares, so the check on it below tests the header.
    stbi_uc* back = stbi_load_from_memory(ours.data(), static_cast<int>(ours.size()), &w, &h,
                                          &channels, p.channels);
    ASSERT_NE(nullptr, back) << stbi_failure_reason();
    EXPECT_EQ(p.width, w);
    EXPECT_EQ(p.height, h);
    EXPECT_EQ(p.channels, channels);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), back)) << "the pixels read back differ";
    stbi_image_free(back);
  }
}

}  // namespace
