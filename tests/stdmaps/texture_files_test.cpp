// The Bitmap map's pictures as pipelines deliver them: 16-bit PNGs keeping their 16 bits, EXRs
// of half and float values beyond 0..1, colour spaces (auto, sRGB, raw) and the channel that
// gives the mono value, also through the Orvanti texture's threshold as a scene uses a mask.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/chunk_tree_streams.h"
#include "fixtures/orvanti_module.h"
#include "fixtures/stdmaps_module.h"
#include "host/temp_folder.h"
#include "map_fixture.h"
#include "mtl.h"
#include "param_names.h"
#include "texture/orvanti_tex.h"
#include "tinyexr.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
// After the implementation, whose zlib compressor it uses.
#include "fixtures/grey16_png.h"

namespace {

enum { kAuto, kSrgb, kRaw };
enum { kLuminance, kRed, kGreen, kBlue, kAlpha };

class TextureFilesTest : public MapTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Created());
    ASSERT_NE(Make("Bitmap"), nullptr);
  }
  std::string Path(const char* name) { return JoinPath(folder.Path(), name); }
  void Show(const std::string& filename, int colorspace, int channel = kLuminance) {
    ASSERT_TRUE(Set(map, "filename", CStr(filename.c_str())));
    ASSERT_TRUE(Set(map, "colorspace", colorspace));
    ASSERT_TRUE(Set(map, "channel", channel));
    UpdateAt(map);
  }
  // Two columns of `left` and `right` (r = g = b), as EXR values.
  std::string WriteExr(const char* name, float left, float right, bool half) {
    std::string path = Path(name);
    const float rgb[] = {left, left, left, right, right, right,
                         left, left, left, right, right, right};
    const char* err = nullptr;
    EXPECT_EQ(TINYEXR_SUCCESS, SaveEXR(rgb, 2, 2, 3, half ? 1 : 0, path.c_str(), &err))
        << (err ? err : "");
    if (err) FreeEXRErrorMessage(err);
    return path;
  }

  TempFolder folder;
};

TEST_F(TextureFilesTest, AnEightBitGreyReadsLinearWithSrgbAndAsStoredWithRaw) {
  const unsigned char grey[] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
  ASSERT_TRUE(stbi_write_png(Path("rgb.png").c_str(), 2, 2, 3, grey, 6));
  ASSERT_TRUE(stbi_write_png(Path("grey.png").c_str(), 2, 2, 1, grey, 2));
  const struct {
    const char* file;
    int colorspace;
    float expected;
  } cases[] = {
      {"rgb.png", kSrgb, 0.21586f},  {"rgb.png", kRaw, 128 / 255.0f},
      {"rgb.png", kAuto, 0.21586f},  // 8-bit RGB is a colour texture
      {"grey.png", kAuto, 128 / 255.0f},  // 8-bit grey is a mask
      {"grey.png", kSrgb, 0.21586f},
  };
  for (const auto& c : cases) {
    Show(Path(c.file), c.colorspace);
    AColor colour = ColorAt(0.5f, 0.5f);
    EXPECT_NEAR(colour.r, c.expected, 2e-5f) << c.file << " colorspace " << c.colorspace;
    EXPECT_NEAR(MonoAt(0.5f, 0.5f), c.expected, 2e-5f) << c.file << " " << c.colorspace;
    EXPECT_EQ(colour.a, 1.0f) << "alpha is never decoded";
  }
}

TEST_F(TextureFilesTest, ASixteenBitPngKeepsValuesThatEightBitsMerge) {
  // 32768 and 32832 both round to the byte 128: they differ by less than 1/255.
  ASSERT_TRUE(WriteGrey16Png(Path("mask16.png"), 2, {32768, 32832, 32768, 32832}));
  Show(Path("mask16.png"), kAuto);
  EXPECT_FLOAT_EQ(MonoAt(0.25f, 0.5f), 32768 / 65535.0f) << "auto reads a 16-bit PNG raw";
  EXPECT_FLOAT_EQ(MonoAt(0.75f, 0.5f), 32832 / 65535.0f);
}

TEST_F(TextureFilesTest, ExrKeepsHalfAndFloatValuesBeyondZeroToOne) {
  const struct {
    const char* name;
    bool half;
    float left, right;
  } cases[] = {
      {"half.exr", true, -0.5f, 4.0f},       // both exact in a half
      {"float.exr", false, -0.25f, 1000.125f},
  };
  for (const auto& c : cases) {
    Show(WriteExr(c.name, c.left, c.right, c.half), kAuto);
    EXPECT_EQ(ColorAt(0.25f, 0.5f).g, c.left) << c.name;
    EXPECT_EQ(ColorAt(0.75f, 0.5f).b, c.right) << c.name;
    EXPECT_EQ(ColorAt(0.75f, 0.5f).a, 1.0f) << c.name << ": no A channel is opaque";
  }
}

TEST_F(TextureFilesTest, TheChannelChoosesTheMonoValue) {
  // One pixel of r 0.2, g 0.4, b 0.6, a 0.8 in bytes, read raw.
  const unsigned char pixel[] = {51, 102, 153, 204};
  ASSERT_TRUE(stbi_write_png(Path("packed.png").c_str(), 1, 1, 4, pixel, 4));
  const struct {
    int channel;
    float expected;
  } cases[] = {
      {kLuminance, 0.2126f * 0.2f + 0.7152f * 0.4f + 0.0722f * 0.6f},
      {kRed, 0.2f}, {kGreen, 0.4f}, {kBlue, 0.6f}, {kAlpha, 0.8f},
  };
  for (const auto& c : cases) {
    Show(Path("packed.png"), kRaw, c.channel);
    EXPECT_NEAR(MonoAt(0.5f, 0.5f), c.expected, 1e-6f) << "channel " << c.channel;
    if (c.channel != kLuminance) {
      EXPECT_NEAR(ColorAt(0.5f, 0.5f).g, c.expected, 1e-6f) << "the channel as a grey";
    }
  }
}

// A Bitmap saved before colour spaces existed wrote only the base-class header, and one saved
// before filters the header and the mark of colour spaces; loaded, each reads its picture as it
// did then (raw, and bilinear at a point), its block holding those choices once the load is done,
// where one saved since keeps its own choices.
TEST_F(TextureFilesTest, ABitmapSavedBeforeColourSpacesOrFiltersLoadsAsItWasRead) {
  enum { kTrilinear, kBilinear = 3 };
  const unsigned char grey[] = {128, 128, 128};
  ASSERT_TRUE(stbi_write_png(Path("grey.png").c_str(), 1, 1, 3, grey, 3));
  RecordingSave save;
  ASSERT_EQ(map->Save(&save), IO_OK);
  ASSERT_EQ(save.root.children.size(), 3u) << "the header and the marks of colour spaces and filters";
  ChunkNode beforeFilters = save.root;
  beforeFilters.children.pop_back();
  ChunkNode beforeColourSpaces = beforeFilters;
  beforeColourSpaces.children.pop_back();
  const struct {
    const char* what;
    ChunkNode saved;
    int colorspace, filter;
    float mono;
  } cases[] = {
      {"saved before colour spaces", beforeColourSpaces, kRaw, kBilinear, 128 / 255.0f},
      {"saved before filters", beforeFilters, kAuto, kBilinear, 0.21586f},
      {"saved since", save.root, kAuto, kTrilinear, 0.21586f},
  };
  for (const auto& c : cases) {
    Texmap* loaded = StdmapsModule::Get().New<Texmap>("Bitmap");
    ASSERT_NE(loaded, nullptr);
    ChunkTreeLoad load(c.saved);
    EXPECT_EQ(loaded->Load(&load), IO_OK) << c.what;
    load.FinishLoad();
    // Before any update: a scene saved again at once must keep them.
    EXPECT_EQ(loaded->GetParamBlock(0)->GetInt(IdOf(loaded, "colorspace")), c.colorspace)
        << c.what;
    EXPECT_EQ(loaded->GetParamBlock(0)->GetInt(IdOf(loaded, "filter")), c.filter) << c.what;
    ASSERT_TRUE(Set(loaded, "filename", CStr(Path("grey.png").c_str())));
    UpdateAt(loaded);
    sc.uvw = Point3(0.5f, 0.5f, 0);
    EXPECT_NEAR(loaded->EvalMono(sc), c.mono, 2e-5f) << c.what;
    loaded->DeleteThis();
  }
}

// An Orvanti texture masked by the Bitmap in a Standard material: the tag is the texture's
// MaterialID where the mask's mono value passes the threshold, the material's own id elsewhere.
class MaskThresholdTest : public TextureFilesTest {
 protected:
  void SetUp() override {
    TextureFilesTest::SetUp();
    mtl = StdmapsModule::Get().New<Mtl>("Standard");
    ASSERT_NE(mtl, nullptr);
    ASSERT_NE(OrvantiModule::Get().handle, nullptr);
    Texmap* orvanti = static_cast<Texmap*>(OrvantiModule::Get().NewTexture());
    ASSERT_NE(orvanti, nullptr);
    orvanti->SetSubTexmap(1, map);
    ASSERT_TRUE(Set(mtl, "diffuseMap", orvanti));
    mask = orvanti;
    map = nullptr;  // the material holds it now
    mtl->SetGBufID(2);
  }
  void TearDown() override {
    if (mtl) mtl->DeleteThis();
    TextureFilesTest::TearDown();
  }
  void ShowMask(const std::string& filename, int colorspace, float threshold) {
    Texmap* bitmap = mask->GetSubTexmap(1);
    ASSERT_TRUE(Set(bitmap, "filename", CStr(filename.c_str())));
    ASSERT_TRUE(Set(bitmap, "colorspace", colorspace));
    ASSERT_TRUE(Set(mask, "Threshold", threshold));
  }
  int TagAt(float u, float v) {
    sc.uvw = Point3(u, v, 0);
    sc.out.gbufId = 0;
    UpdateAt(mtl);
    mtl->Shade(sc);
    return sc.out.gbufId;
  }

  Mtl* mtl = nullptr;
  Texmap* mask = nullptr;
};

TEST_F(MaskThresholdTest, ASixteenBitMaskTagsBetweenValuesBelowOneEightBitStep) {
  ASSERT_TRUE(WriteGrey16Png(Path("mask16.png"), 2, {32768, 32832, 32768, 32832}));
  ShowMask(Path("mask16.png"), kAuto, 0.5005f);
  EXPECT_EQ(TagAt(0.25f, 0.5f), 2) << "32768 / 65535 lies below 0.5005";
  EXPECT_EQ(TagAt(0.75f, 0.5f), 5) << "32832 / 65535 lies above it";
}

TEST_F(MaskThresholdTest, AnExrMaskTagsExactlyItsBrighterRegionWithRaw) {
  std::string path = WriteExr("mask.exr", 0.3f, 0.7f, true);
  ShowMask(path, kRaw, 0.5f);
  for (float u : {0.05f, 0.25f, 0.45f}) EXPECT_EQ(TagAt(u, 0.5f), 2) << "0.3 at u " << u;
  for (float u : {0.55f, 0.75f, 0.95f}) EXPECT_EQ(TagAt(u, 0.5f), 5) << "0.7 at u " << u;
  // sRGB would decode 0.7 to 0.45, below the threshold: raw compares the painted value.
  ASSERT_TRUE(Set(mask->GetSubTexmap(1), "colorspace", kSrgb));
  EXPECT_EQ(TagAt(0.75f, 0.5f), 2);
}

}  // namespace
