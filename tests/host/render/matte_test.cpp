// Mattes as the renderer accumulates them: the ids of names against published values, a tagged
// region's soft edge against the mask itself, and in every pixel of a scene of overlapping and
// hidden shapes, coverages that sum to what the samples hit, in sorted ranks.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "camera_rays.h"
#include "host/plugin_classes.h"
#include "matte_hash.h"
#include "matte_names.h"
#include "matte_set.h"
#include "render_shade_context.h"
#include "renderer.h"
#include "scene.h"
#include "json_reader.h"
#include "shape_index.h"
#include "texmap.h"

namespace {

TEST(MatteHashTest, NamesHashToTheirPublishedValues) {
  struct Case {
    const char* name;
    uint32_t seed, hash;
  } cases[] = {
      // From the matte format's own manifest examples.
      {"bunny", 0, 0x13851a76},
      {"default", 0, 0x42c9679f},
      {"bunny_porcelain_mat", 0, 0xb24b26d4},
      // MurmurHash3_x86_32's own check values: no bytes at all, a seed, a long name.
      {"", 0, 0},
      {"", 1, 0x514e28b7},
      {"The quick brown fox jumps over the lazy dog", 0, 0x2e4ff723},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.hash, MurmurHash3_32(c.name, c.seed)) << '"' << c.name << "\" seed " << c.seed;
}

TEST(MatteHashTest, AnIdFloatNeverHasTheExponentOfASubnormalOrANaN) {
  struct Case {
    const char* name;
    uint32_t hash, bits;
  } cases[] = {
      {"bunny", 0x13851a76, 0x13851a76},      // an ordinary exponent: the bits as they are
      {"shape 274", 0x807feca9, 0x80ffeca9},  // exponent 0: bit 23 flipped
      {"shape 404", 0xffbed3d6, 0xff3ed3d6},  // exponent 255: bit 23 flipped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.hash, MurmurHash3_32(c.name)) << c.name;
    EXPECT_EQ(c.bits, MatteIdBits(c.name)) << c.name;
    EXPECT_EQ(c.bits, BitsOfFloat(MatteIdFloat(c.name))) << c.name;
    EXPECT_TRUE(std::isnormal(MatteIdFloat(c.name))) << c.name;
  }
}

// Readers find a type's layers by the type's name: CryptoObject00 must not pass for a layer of a
// type named CryptoObj.
TEST(MatteHashTest, NoTypeNameIsAPrefixOfAnother) {
  const MatteType types[] = {MatteType::kShape, MatteType::kMaterial, MatteType::kId};
  for (MatteType a : types)
    for (MatteType b : types) {
      std::string first = MatteTypeName(a), second = MatteTypeName(b);
      EXPECT_FALSE(first.empty());
      if (a != b) {
        EXPECT_NE(0u, second.rfind(first, 0)) << first << " begins " << second;
      }
    }
}

// A wall larger than the view, facing the camera, so that u is linear in the picture's x:
// u = 1/4 + x/32 on a 16-pixel-wide picture. Its Orvanti texture tags id 9 where a linear
// gradient along u passes 33/64, which is x = 8.5 (or 7.5 if u runs the other way): on the line
// between the second and third columns of a 4 x 4 stratified pixel, so that the share of samples
// past the boundary does not depend on their jitter.
const char kGradientWall[] = R"({
  "image": {"width": 16, "height": 6, "samples": 16},
  "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "fov": 30},
  "lights": [{"position": [0, 0, 5]}],
  "textures": {
    "ramp": {"class": "Gradient"},
    "tagger": {"class": "Orvanti", "params": {"mask": "ramp", "MaterialID": 9,
                                            "Threshold": 0.515625}}
  },
  "materials": {"paint": {"class": "Standard", "effectsChannel": 3,
                          "params": {"diffuseMap": "tagger"}}},
  "objects": [{"name": "wall", "shape": "plane", "normal": [0, 0, 1], "size": [WIDTH, 20],
               "material": "paint"}],
  "ids": {"9": "rust"}
})";

float Coverage(const GBuffer& g, MatteType type, int x, int y, int key) {
  const MatteRank* ranks = g.RanksOf(type, x, y);
  for (int r = 0; r < g.Ranks(); ++r)
    if (ranks[r].key == key) return ranks[r].coverage;
  return 0.0f;
}

TEST(MatteTest, ATaggedRegionsMatteIsTheShareOfSamplesPastTheMasksBoundary) {
  const float halfWidth = 5.0f * std::tan(15.0f * 3.14159265f / 180.0f) * 16 / 6;
  std::string text = kGradientWall;
  text.replace(text.find("WIDTH"), 5, std::to_string(4 * halfWidth));
  Scene scene;
  Failure error;
  ASSERT_TRUE(LoadSceneText(text, "wall.json", PluginClasses::Get().all, &scene, &error))
      << error.message;
  RenderOptions options;
  options.threads = 2;
  RenderedFrame frame = RenderFrame(scene, 0, options);
  EXPECT_EQ("rust", IdMatteName(scene, 9));

  // What a pixel's matte must be, from the mask itself at the middle of each column of strata.
  CameraRays rays(scene.camera, scene.width, scene.height);
  ShapeIndex shapes(scene.shapes);
  Texmap* mask = scene.FindTexture("ramp");
  auto share = [&](int x, int y) {
    int past = 0;
    for (int column = 0; column < 4; ++column) {
      Hit hit;
      EXPECT_TRUE(shapes.Nearest(rays.Through(x + (column + 0.5f) / 4, y + 0.5f), 1e30f, &hit));
      RenderShadeContext sc;
      sc.uvw = hit.uvw;
      past += mask->EvalMono(sc) > 0.515625f;
    }
    return past / 4.0f;
  };
  int edges = 0, tagged = 0, untagged = 0;
  for (int y = 0; y < scene.height; ++y)
    for (int x = 0; x < scene.width; ++x) {
      float expected = share(x, y);
      edges += expected == 0.5f;
      tagged += expected == 1.0f;
      untagged += expected == 0.0f;
      EXPECT_EQ(expected, Coverage(frame.gbuffer, MatteType::kId, x, y, 9)) << x << ", " << y;
      EXPECT_EQ(1.0f - expected, Coverage(frame.gbuffer, MatteType::kId, x, y, 3))
          << "the material's own id at " << x << ", " << y;
      EXPECT_EQ(1.0f, Coverage(frame.gbuffer, MatteType::kShape, x, y, 0)) << x << ", " << y;
      EXPECT_EQ(1.0f, Coverage(frame.gbuffer, MatteType::kMaterial, x, y, 0)) << x << ", " << y;
    }
  // One column of soft edge, whole pixels on both sides of it.
  EXPECT_EQ(scene.height, edges);
  EXPECT_EQ(7 * scene.height, tagged);
  EXPECT_EQ(8 * scene.height, untagged);
}

// Spheres meeting a box, all in front of a background (BACKGROUND); a sphere wholly behind the
// box; two shapes of one name; one without a name and without a material.
const char kCrowd[] = R"({
  "image": {"width": 48, "height": 36, "samples": 9},
  "background": BACKGROUND,
  "camera": {"position": [0, 0, 6], "target": [0, 0, 0], "fov": 40},
  "lights": [{"position": [2, 3, 6]}],
  "materials": {"red": {"class": "Standard", "effectsChannel": 4},
                "blue": {"class": "Standard"}},
  "objects": [
    {"name": "box", "shape": "box", "center": [0, 0, 0], "size": [1.6, 1.6, 0.2], "material": "red"},
    {"name": "hidden", "shape": "sphere", "center": [0, 0, -1], "radius": 0.5, "material": "blue"},
    {"name": "pair", "shape": "sphere", "center": [0.9, 0.4, 0.3], "radius": 0.5, "material": "blue"},
    {"name": "pair", "shape": "sphere", "center": [-0.9, -0.5, 0.2], "radius": 0.45},
    {"shape": "sphere", "center": [0.3, -0.8, 0.5], "radius": 0.35}
  ]
})";

// A pixel's alpha is the share of its samples that hit a shape, plus the background's alpha
// times the rest; a background of three components has alpha 0, so that there the shapes' and
// the materials' coverage sums to the alpha.
TEST(MatteTest, CoveragesSumToWhatTheSamplesHitInSortedRanks) {
  const struct {
    const char* background;
    float alpha;
  } backgrounds[] = {{"[0, 0, 0, 0]", 0.0f},
                     {"[0.2, 0.3, 0.4]", 0.0f},
                     {"[0.2, 0.3, 0.4, 0.25]", 0.25f},
                     {"[0, 0, 0, 1]", 1.0f}};
  for (const auto& b : backgrounds) {
    SCOPED_TRACE(b.background);
    std::string text = kCrowd;
    text.replace(text.find("BACKGROUND"), 10, b.background);
    Scene scene;
    Failure error;
    ASSERT_TRUE(LoadSceneText(text, "crowd.json", PluginClasses::Get().all, &scene, &error))
        << error.message;
    ASSERT_EQ(b.alpha, scene.background.a);
    RenderOptions options;
    options.gbuffer.ranks = 4;
    RenderedFrame frame = RenderFrame(scene, 0, options);
    const MatteKeys& keys = *frame.matteKeys;
    ASSERT_EQ((std::vector<std::string>{"box", "hidden", "pair", "unnamed sphere 4"}),
              keys.shapeNames);
    ASSERT_EQ((std::vector<std::string>{"red", "blue", "default"}), keys.materialNames);
    const GBuffer& g = frame.gbuffer;
    std::set<int> shapesSeen;
    int backgroundPixels = 0;
    float hitShares = 0;
    for (int y = 0; y < scene.height; ++y) {
      for (int x = 0; x < scene.width; ++x) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        float alpha = frame.beauty.At(x, y).a;
        for (MatteType type : {MatteType::kShape, MatteType::kMaterial, MatteType::kId}) {
          const MatteRank* ranks = g.RanksOf(type, x, y);
          float sum = 0;
          std::set<int> keysHere;
          for (int r = 0; r < g.Ranks(); ++r) {
            if (r > 0) {
              ASSERT_LE(ranks[r].coverage, ranks[r - 1].coverage) << "rank " << r;
            }
            if (ranks[r].key < 0) {
              ASSERT_EQ(0.0f, ranks[r].coverage);
              continue;
            }
            ASSERT_GT(ranks[r].coverage, 0.0f);
            ASSERT_TRUE(keysHere.insert(ranks[r].key).second) << "a key twice";
            if (type == MatteType::kShape) shapesSeen.insert(ranks[r].key);
            sum += ranks[r].coverage;
          }
          // Every sample that hit a shape has a shape and a material; only the red box an id.
          float share = (alpha - b.alpha) / (1.0f - b.alpha);  // NaN when the background is opaque
          if (type == MatteType::kId) {
            ASSERT_NEAR(Coverage(g, MatteType::kMaterial, x, y, 0), sum, 1e-6f);
          } else if (b.alpha < 1.0f) {
            ASSERT_NEAR(share, sum, 1e-6f) << "type " << int(type) << ", alpha " << alpha;
          } else {
            ASSERT_EQ(1.0f, alpha);
          }
          if (type == MatteType::kShape) hitShares += sum;
        }
        if (alpha == b.alpha) ++backgroundPixels;
      }
    }
    EXPECT_EQ((std::set<int>{0, 2, 3}), shapesSeen) << "the hidden sphere has no coverage";
    EXPECT_GT(backgroundPixels, 0);  // the background shows
    EXPECT_GT(hitShares, 0.0f);
  }
}

// The manifest is the library's JSON of an object from names to ids, byte for byte, without an
// object of the library, whose destructor allocates: names that need escapes, names of more
// than one script, bytes that are no UTF-8, a name twice.
TEST(MatteTest, TheManifestIsTheJsonOfTheNamesIds) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"ball"},
      {"zebra", "ball", "apple"},
      {"ball", "ball", "floor"},
      {"a \"quoted\" name", "back\\slash", "tab\there", std::string("nul\0in", 6), "\x01\x1f"},
      {"gr\xc3\xbcn", "\xe7\xb7\x91", "\xf0\x9f\x8e\xa8"},
      {"broken \xc3", "\xff\xfe", "ok"},
  };
  for (const auto& names : cases) {
    SCOPED_TRACE(::testing::PrintToString(names));
    nlohmann::json object = nlohmann::json::object();
    for (const std::string& name : names) object[name] = Hex8(MatteIdBits(name));
    EXPECT_EQ(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
              ManifestText(names));
  }
}

}  // namespace
