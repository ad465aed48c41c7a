// host maketx: a picture made into a tiled, mip-mapped EXR, read back a tile at a time through
// the host's EXR reader and compared, level by level, with levels computed here: level 0 the
// picture's linear values, each level after it the mean of the exact footprint it covers of the
// level before. Bad input is refused with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "exr_reader.h"
#include "host/run_host.h"
#include "host/temp_folder.h"
#include "tinyexr.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
// After the implementation, whose zlib compressor it uses.
#include "fixtures/grey16_png.h"

namespace {

// Texels run row by row from the top, channels interleaved: channel c of texel (x, y) is values[(y
// * width + x) * channels + c]. The channel count is not kept here, so whoever reads a level must
// be given it.
struct Level {
  int width, height;
  std::vector<float> values;  // `channels` values a texel
};

// The sRGB decoding curve for a value from 0 to 1: a straight line near black, a power above it.
// Alpha must not go through it.
float FromSrgb(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// The weights with which the texels of a side of `from` make each texel of a side of `to`.
std::vector<std::vector<std::pair<int, double>>> Footprints(int from, int to) {
  // Entry i lists the source texels under texel i with the share each gives; the shares add up to
  // 1. From 75 to 37 the scale is about 2.027, so texel 0 takes 0.493 each of texels 0 and 1, and
  // 0.013 of texel 2, which texel 1 shares.
  std::vector<std::vector<std::pair<int, double>>> result(static_cast<size_t>(to));
  double scale = double(from) / to;
  for (int i = 0; i < to; ++i)
    for (int j = 0; j < from; ++j) {
      // Length of source texel j, spanning j to j + 1, that lies inside the footprint of texel i.
      // It is zero or negative when they do not meet, and such texels are left out.
      double overlap = std::min(j + 1.0, (i + 1) * scale) - std::max(double(j), i * scale);
      if (overlap > 0) result[size_t(i)].push_back({j, overlap / scale});
    }
  return result;
}

// Builds the chain down to 1 x 1, each level from the rounded floats of the one before and not
// from the top. A 150 x 97 picture gives 8 levels: 75 x 48, 37 x 24, 18 x 12, 9 x 6, 4 x 3, 2 x 1
// and 1 x 1 follow it.
std::vector<Level> ExpectedLevels(Level top, int channels) {
  std::vector<Level> levels{std::move(top)};
  while (levels.back().width > 1 || levels.back().height > 1) {
    // This reference points into the vector and dies when push_back reallocates, so it may be used
    // only before the push.
    const Level& from = levels.back();
    // Sides halve rounding down but stop at 1, so that a 2 x 1 level still leads to 1 x 1.
    Level next{std::max(1, from.width / 2), std::max(1, from.height / 2), {}};
    auto across = Footprints(from.width, next.width), down = Footprints(from.height, next.height);
    next.values.assign(size_t(next.width) * next.height * channels, 0.0f);
    for (int y = 0; y < next.height; ++y)
      for (int x = 0; x < next.width; ++x)
        for (int c = 0; c < channels; ++c) {
          // Summed in double and rounded to float once a texel, to keep the reference's own error
          // well below the tolerances.
          double sum = 0;
          for (auto& dy : down[size_t(y)])
            for (auto& dx : across[size_t(x)])
              sum += dx.second * dy.second *
                     from.values[(size_t(dy.first) * from.width + dx.first) * channels + c];
          next.values[(size_t(y) * next.width + x) * channels + c] = float(sum);
        }
    levels.push_back(std::move(next));
  }
  return levels;
}

// Each test gets a fresh folder for its inputs and outputs; a failure in SetUp keeps the test's
// body from running.
class MaketxTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.Created()); }
  std::string Path(const std::string& name) { return JoinPath(folder.Path(), name); }
  RunResult Maketx(const std::string& args) { return RunHost("maketx " + args, folder.Path()); }

  // Every value of every tile of every level of `path` against `expected`, whose channels are
  // named `names` in the order of their values.
  void ExpectTiles(const std::string& path, const std::vector<std::string>& names,
                   const std::vector<Level>& expected, bool half, double tolerance) {
    // An ASSERT in here ends only this helper, not the test that called it, which goes on with its
    // own checks.
    ExrReader reader;
    Failure failure;
    ASSERT_TRUE(reader.Open(path, &failure)) << failure.message;
    ASSERT_TRUE(reader.Tiled());
    EXPECT_EQ(64, reader.TileWidth());
    EXPECT_EQ(64, reader.TileHeight());
    // Must hold before the loop below, which indexes `expected` by the reader's level.
    ASSERT_EQ(int(expected.size()), reader.Levels()) << "levels down to 1 x 1";
    ASSERT_EQ(names.size(), reader.Channels().size());
    std::vector<int> channels;
    for (const std::string& name : names) {
      // Looked up by name, so the order in which the file lists its channels does not matter; the
      // indexes found are what ReadTile is asked for, in the order of `names`.
      auto found = std::find_if(reader.Channels().begin(), reader.Channels().end(),
                                [&](const ExrChannelInfo& c) { return c.name == name; });
      ASSERT_NE(found, reader.Channels().end()) << "no channel " << name;
      EXPECT_EQ(half ? ExrSampleType::kHalf : ExrSampleType::kFloat, found->type) << name;
      channels.push_back(int(found - reader.Channels().begin()));
    }
    for (int level = 0; level < reader.Levels(); ++level) {
      const Level& want = expected[size_t(level)];
      ASSERT_EQ(want.width, reader.LevelWidth(level)) << "level " << level;
      ASSERT_EQ(want.height, reader.LevelHeight(level)) << "level " << level;
      for (int ty = 0; ty < reader.TilesY(level); ++ty)
        for (int tx = 0; tx < reader.TilesX(level); ++tx) {
          // Tiles at the right and bottom edges hold only what is left: level 0 of a 150 x 97
          // picture has columns 64, 64 and 22 wide and rows 64 and 33 high.
          int w = reader.TilePixelsX(level, tx), h = reader.TilePixelsY(level, ty);
          std::vector<std::vector<float>> planes(names.size(), std::vector<float>(size_t(w) * h));
          std::vector<void*> to;
          // ReadTile fills one plane a channel through these pointers, so `planes` must not be
          // resized after this.
          for (auto& p : planes) to.push_back(p.data());
          ASSERT_TRUE(reader.ReadTile(level, tx, ty, channels, to, &failure)) << failure.message;
          int wrong = 0;
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
              for (size_t c = 0; c < names.size(); ++c) {
                // From a place in the tile to one in the level: x = 5 in tile column 2 is texel
                // 133.
                int gx = tx * 64 + x, gy = ty * 64 + y;
                float got = planes[c][size_t(y) * w + x];
                float exact = want.values[(size_t(gy) * want.width + gx) * names.size() + c];
                // The tolerance is absolute for values up to 1 and relative above. Only mismatches
                // raise `wrong`, so each tile reports its first three and a broken level does not
                // flood the output.
                if (std::fabs(got - exact) > tolerance * std::max(1.0f, std::fabs(exact)) &&
                    wrong++ < 3)
                  ADD_FAILURE() << path << " level " << level << " texel (" << gx << ", " << gy
                                << ") " << names[c] << ": " << got << ", expected " << exact;
              }
        }
    }
  }

  TempFolder folder;
};

TEST_F(MaketxTest, EveryLevelsTilesHoldThePicturesValuesAndTheirMeans) {
  // Sizes that are not powers of two, and odd on the way down (150 -> 75 -> 37, 97 -> 48 -> 24).
  const int w = 150, h = 97;
  std::vector<unsigned char> rgba;
  Level colour{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The channels differ from one another, so a swapped channel or axis shows. Alpha runs from
      // 255 down to 106.
      unsigned char p[4] = {
          static_cast<unsigned char>(x * 7 % 256), static_cast<unsigned char>(y * 5 % 256),
          static_cast<unsigned char>((x * y) % 256), static_cast<unsigned char>(255 - x % 200)};
      rgba.insert(rgba.end(), p, p + 4);
      // Colour is decoded from sRGB while alpha is only scaled, and neither is multiplied by the
      // other before averaging.
      for (int c = 0; c < 3; ++c) colour.values.push_back(FromSrgb(p[c] / 255.0f));
      colour.values.push_back(p[3] / 255.0f);
    }
  ASSERT_TRUE(stbi_write_png(Path("colour.png").c_str(), w, h, 4, rgba.data(), w * 4));

  const int gw = 70, gh = 33;
  std::vector<uint16_t> words;
  Level grey{gw, gh, {}};
  for (int i = 0; i < gw * gh; ++i) {
    // The words use their low bytes too, so a picture cut to 8 bits on the way would miss the
    // tolerance.
    words.push_back(static_cast<uint16_t>(i * 977 % 65536));
    grey.values.push_back(words.back() / 65535.0f);
  }
  ASSERT_TRUE(WriteGrey16Png(Path("mask16.png"), gw, words));

  const int fw = 45, fh = 64;
  std::vector<float> rgb;
  // Values run from -0.75 to 3.25, so clamping to 0 to 1 would show.
  for (int i = 0; i < fw * fh * 3; ++i) rgb.push_back(float(i % 11) * 0.4f - 0.75f);
  const char* err = nullptr;
  ASSERT_EQ(TINYEXR_SUCCESS, SaveEXR(rgb.data(), fw, fh, 3, 0, Path("float.exr").c_str(), &err));
  Level floats{fw, fh, rgb};

  const struct {
    const char* in;
    Level top;
    std::vector<std::string> names;
    bool half;
    double tolerance;  // relative: a half keeps 11 bits, the 16-bit levels between 16
    const char* source;
  } cases[] = {
      {"colour.png", colour, {"R", "G", "B", "A"}, true, 1.0 / 1024, "sRGB"},
      {"mask16.png", grey, {"Y"}, false, 1.0 / 16384, "raw"},
      {"float.exr", floats, {"B", "G", "R"}, false, 1e-6, "raw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::vector<Level> expected = ExpectedLevels(c.top, int(c.names.size()));
    // Swapping after the averaging is the same as before it, since each channel is averaged on its
    // own with the same weights.
    if (std::string(c.in) == "float.exr")
      for (Level& l : expected)  // the picture's values are R G B: the channels named B G R
        for (size_t i = 0; i < l.values.size(); i += 3) std::swap(l.values[i], l.values[i + 2]);
    std::string out = Path(std::string(c.in) + ".tx.exr");
    RunResult run = Maketx("\"" + Path(c.in) + "\" \"" + out + "\"");
    ASSERT_EQ(0, run.exitCode) << run.problem << run.err;
    ExpectTiles(out, c.names, expected, c.half, c.tolerance);
    ExrReader reader;
    Failure failure;
    ASSERT_TRUE(reader.Open(out, &failure));
    bool noted = false;
    // Stays false when the attribute is absent, so a missing note fails like a wrong one.
    for (const ExrAttributeInfo& a : reader.Attributes())
      if (a.name == "sourceColorSpace") noted = a.text == c.source;
    EXPECT_TRUE(noted) << "the source's colour space is kept as " << c.source;
  }
}

TEST_F(MaketxTest, BadInputIsRefusedAndNothingIsWritten) {
  {
    // Has the extension of a picture but not the content, so the refusal must come from reading
    // it.
    FILE* f = std::fopen(Path("notes.png").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("not a picture", f);
    std::fclose(f);
  }
  const unsigned char grey[4] = {10, 20, 30, 40};
  ASSERT_TRUE(stbi_write_png(Path("small.png").c_str(), 2, 2, 1, grey, 2));
  // Exit code 1 is for input that cannot be used, 2 for a wrong command line, 4 for an output
  // folder that is not there. The last two rows use a good picture, so only the output can be the
  // cause.
  const struct {
    std::string in, out;
    int exitCode;
    const char* says;
  } cases[] = {
      {"missing.png", "a.exr", 1, "cannot be read"},
      {"notes.png", "a.exr", 1, "not a PNG, JPEG or OpenEXR"},
      {"small.png", "a.png", 2, "OpenEXR file"},
      {"small.png", "no_folder\\a.exr", 4, "no_folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in + " -> " + c.out);
    RunResult run = Maketx("\"" + Path(c.in) + "\" \"" + Path(c.out) + "\"");
    EXPECT_EQ(c.exitCode, run.exitCode) << run.problem << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Path(c.out).c_str()));
  }
  // With no output named, the command line itself is wrong.
  RunResult run = Maketx("\"" + Path("small.png") + "\"");
  EXPECT_EQ(2, run.exitCode) << run.err;

  // A file already there stays as it was when the input is bad.
  ASSERT_EQ(0, Maketx("\"" + Path("small.png") + "\" \"" + Path("kept.exr") + "\"").exitCode);
  // The bytes of a successful run, to be compared after a failing run aimed at the same path.
  std::string before = ReadFile(Path("kept.exr"));
  EXPECT_EQ(1, Maketx("\"" + Path("notes.png") + "\" \"" + Path("kept.exr") + "\"").exitCode);
  EXPECT_EQ(before, ReadFile(Path("kept.exr")));
}

}  // namespace
