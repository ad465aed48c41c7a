// The Standard material through the real module: its lighting, its three maps read with the
// three shading operations, and its G-buffer id written before any map, so that a
// texture's tag, also one of the Orvanti module, has the last word.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/orvanti_module.h"
#include "fixtures/recording_texmap.h"
#include "fixtures/sample_shade_context.h"
#include "fixtures/stdmaps_module.h"
#include "mtl.h"
#include "param_names.h"
#include "texture/orvanti_tex.h"

namespace {

std::string Text(const AColor& c) {
  char out[96];
  snprintf(out, sizeof out, "(%.4f, %.4f, %.4f, %.4f)", c.r, c.g, c.b, c.a);
  return out;
}

// The recording maps keep a pointer to log. TearDown deletes the material, and its maps with it,
// while the fixture's members still exist.
class StandardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mtl = StdmapsModule::Get().New<Mtl>("Standard");
    ASSERT_NE(mtl, nullptr);
  }
  void TearDown() override {
    if (mtl) mtl->DeleteThis();
  }
  RecordingTexmap* Attach(const char* param, const char* label) {
    auto* map = new RecordingTexmap(label, &log);
    // The cast makes the Set template pass a Texmap pointer to the block instead of a pointer to
    // the recording class. The material then owns the map, and the returned pointer serves only to
    // set what the map gives.
    EXPECT_TRUE(Set(mtl, param, static_cast<Texmap*>(map)));
    return map;
  }
  // Updates before every shade, so that a parameter set just before takes effect. The context is
  // kept from call to call, so a test that checks the G-buffer id sets its starting value itself.
  AColor Shade() {
    UpdateAt(mtl);
    mtl->Shade(sc);
    return sc.out.c;
  }

  Mtl* mtl = nullptr;
  SampleShadeContext sc;
  std::vector<std::string> log;
};

TEST_F(StandardTest, LightsTheDiffuseColourAndAHighlight) {
  const SampleShadeContext::Lamp head{Point3(0, 0, 1), AColor(1, 1, 1, 1)};
  const SampleShadeContext::Lamp behind{Point3(0, 0, -1), AColor(1, 1, 1, 1)};
  const SampleShadeContext::Lamp grazing{Normalize(Point3(1, 0, 1)), AColor(1, 1, 1, 1)};
  // With the default diffuse of 0.6, ambient light of 0.5 gives 0.6 * 0.5 = 0.3. The light behind
  // adds neither diffuse nor highlight, although the level is 0.2, and two lights add up to 1.2,
  // which must not be cut to 1.
  const struct {
    const char* what;
    std::vector<SampleShadeContext::Lamp> lights;
    AColor ambient;
    float specularLevel;
    AColor expected;
  } cases[] = {
      {"ambient only", {}, AColor(0.5f, 0.5f, 0.5f, 1), 0.2f, AColor(0.3f, 0.3f, 0.3f, 1)},
      // diffuse 0.6 and the whole highlight 0.2, the half vector along the normal
      {"a light at the eye", {head}, AColor(0, 0, 0, 1), 0.2f, AColor(0.8f, 0.8f, 0.8f, 1)},
      {"no highlight", {head}, AColor(0, 0, 0, 1), 0.0f, AColor(0.6f, 0.6f, 0.6f, 1)},
      {"a light behind",
       {behind},
       AColor(0.1f, 0.1f, 0.1f, 1),
       0.2f,
       AColor(0.06f, 0.06f, 0.06f, 1)},
      {"two lights", {head, head}, AColor(0, 0, 0, 1), 0.0f, AColor(1.2f, 1.2f, 1.2f, 1)},
  };
  for (const auto& c : cases) {
    sc.lights = c.lights;
    sc.ambient = c.ambient;
    ASSERT_TRUE(Set(mtl, "specularLevel", c.specularLevel));
    EXPECT_EQ(Text(Shade()), Text(c.expected)) << c.what;
  }

  // A grazing light: diffuse by the cosine, and a highlight that a higher glossiness narrows.
  sc.lights = {grazing};
  sc.ambient = AColor(0, 0, 0, 1);
  ASSERT_TRUE(Set(mtl, "specularLevel", 1.0f));
  ASSERT_TRUE(Set(mtl, "glossiness", 0.0f));
  // Takes away the diffuse part, 0.6 times the cosine of 45 degrees or about 0.424, and leaves the
  // highlight. The half vector is 22.5 degrees off the normal, so the low exponent of glossiness 0
  // keeps much of it and the high one of glossiness 1 almost none.
  float broad = Shade().r - 0.6f * std::sqrt(0.5f);
  ASSERT_TRUE(Set(mtl, "glossiness", 1.0f));
  float tight = Shade().r - 0.6f * std::sqrt(0.5f);
  EXPECT_GT(broad, 0.5f);
  EXPECT_LT(tight, 0.01f);
}

TEST_F(StandardTest, EachMapIsReadWithItsOwnOperation) {
  sc.lights = {{Point3(0, 0, 1), AColor(1, 1, 1, 1)}};
  // Without a highlight the result is the diffuse colour alone, as the light stands along the
  // normal and its cosine is 1.
  ASSERT_TRUE(Set(mtl, "specularLevel", 0.0f));
  RecordingTexmap* diffuse = Attach("diffuseMap", "diffuse");
  diffuse->color = AColor(0.25f, 0.5f, 0.75f, 1);
  EXPECT_EQ(Text(Shade()), Text(AColor(0.25f, 0.5f, 0.75f, 1))) << "the map replaces diffuse";

  ASSERT_TRUE(Set(mtl, "specularLevel", 0.4f));
  RecordingTexmap* specular = Attach("specularMap", "specular");
  // The level becomes 0.4 * 0.5 = 0.2, and that is added to each channel of the diffuse map's
  // colour: 0.25 + 0.2 = 0.45.
  specular->mono = 0.5f;
  EXPECT_EQ(Text(Shade()), Text(AColor(0.45f, 0.7f, 0.95f, 1))) << "the map scales the level";

  ASSERT_TRUE(Set(mtl, "specularLevel", 0.0f));
  RecordingTexmap* bump = Attach("bumpMap", "bump");
  // The normal becomes (1.732, 0, 1) before it is normalized, so its cosine with the light is 1/2
  // and each diffuse channel is halved.
  bump->perturb = Point3(std::sqrt(3.0f), 0, 0);  // tilts the normal by 60 degrees
  EXPECT_EQ(Text(Shade()), Text(AColor(0.125f, 0.25f, 0.375f, 1)));
  ASSERT_TRUE(Set(mtl, "bumpAmount", 0.0f));
  EXPECT_EQ(Text(Shade()), Text(AColor(0.25f, 0.5f, 0.75f, 1))) << "no bump at amount 0";

  // The last three entries come from the last Shade, and they fix the order: diffuse, specular,
  // bump. They also show that the specular and bump maps are read even when the level and the
  // amount are 0.
  EXPECT_EQ(log.back(), "bump.EvalNormalPerturb saw 0");
  EXPECT_EQ(log[log.size() - 2], "specular.EvalMono saw 0");
  EXPECT_EQ(log[log.size() - 3], "diffuse.EvalColor saw 0");
}

TEST_F(StandardTest, ItsEffectsChannelComesBeforeItsMaps) {
  // An id of 0 writes nothing, for the material and for a map alike, so the first row keeps the 50
  // that was there before. In the last row 6 is written first, the diffuse map sees it and writes
  // 8, and the bump map sees 8 and writes the final 9.
  const struct {
    unsigned ownId;
    int diffuseWrites, bumpWrites;
    std::vector<std::string> calls;
    int final;
  } cases[] = {
      {0, 0, 0, {"diffuse.EvalColor saw 50", "bump.EvalNormalPerturb saw 50"}, 50},
      {6, 0, 0, {"diffuse.EvalColor saw 6", "bump.EvalNormalPerturb saw 6"}, 6},
      {6, 8, 0, {"diffuse.EvalColor saw 6", "bump.EvalNormalPerturb saw 8"}, 8},
      {6, 8, 9, {"diffuse.EvalColor saw 6", "bump.EvalNormalPerturb saw 8"}, 9},
  };
  for (const auto& c : cases) {
    // Each row gets a new material, so no map or id is left from the row before. The log is
    // cleared because it is compared as a whole.
    TearDown();
    SetUp();
    log.clear();
    mtl->SetGBufID(c.ownId);
    Attach("diffuseMap", "diffuse")->writesId = c.diffuseWrites;
    Attach("bumpMap", "bump")->writesId = c.bumpWrites;
    sc.out.gbufId = 50;
    Shade();
    EXPECT_EQ(log, c.calls) << "own " << c.ownId;
    EXPECT_EQ(sc.out.gbufId, c.final) << "own " << c.ownId;
  }
}

// The two modules together, as a scene has them: an Orvanti texture of orvanti.dlt as the
// diffuse map, masked by a Checker of stdmaps.dlt.
TEST_F(StandardTest, AnOrvantiDiffuseMapTagsOnlyWhereItsMaskPasses) {
  ASSERT_NE(OrvantiModule::Get().handle, nullptr);
  OrvantiTex* orvanti = OrvantiModule::Get().NewTexture();
  ASSERT_NE(orvanti, nullptr);
  Texmap* checker = StdmapsModule::Get().New<Texmap>("Checker");
  ASSERT_NE(checker, nullptr);
  // Subtexture 1 is the mask: where the checker is white the texture writes its tag, and where it
  // is black it leaves the id alone.
  orvanti->SetSubTexmap(1, checker);
  ASSERT_TRUE(Set(mtl, "diffuseMap", static_cast<Texmap*>(orvanti)));
  mtl->SetGBufID(2);

  sc.uvw = Point3(0.3f, 0.1f, 0);  // a white square of the checker: 1 > 0.75
  Shade();
  EXPECT_EQ(sc.out.gbufId, 5) << "the texture's MaterialID";
  // Clears the 5 left by the first sample, so that the 2 below can only have been written by this
  // Shade.
  sc.out.gbufId = 0;
  sc.uvw = Point3(0.1f, 0.1f, 0);  // a black one
  Shade();
  EXPECT_EQ(sc.out.gbufId, 2) << "the material's own channel";
  EXPECT_EQ(Text(sc.out.c), Text(AColor(0, 0, 0, 1))) << "white map, no lights";
}

}  // namespace
