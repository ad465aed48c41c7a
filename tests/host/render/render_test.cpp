// Frames rendered through the real modules, Orvanti and the standard maps: the id channel pixel by
// pixel against the mask and an animated threshold, and the effects acting only where the ids say.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "camera_rays.h"
#include "host/within_seconds.h"
#include "effects.h"
#include "host_paths.h"
#include "param_block.h"
#include "plugin_classes.h"
#include "progress_bar.h"
#include "render_shade_context.h"
#include "renderer.h"
#include "scene.h"
#include "json_params.h"
#include "json_reader.h"
#include "shape_index.h"
#include "texture/orvanti_tex.h"

namespace {

constexpr int kMaterialId = 9;
constexpr int kSurfaceId = 3;

// The plug-in folder beside the tests, loaded once: orvanti.dlt and stdmaps.dlt.
const ClassDirectory& Classes() { return PluginClasses::Get().all; }

// A wall filling most of the view, of a material with G-buffer id 3 whose diffuse map is an
// Orvanti: its map a checker, its mask a gradient along u, its threshold moving from 0.25 at
// frame 0 to 0.75 at frame 4. A ball without a material in front of it carries no id.
const char kWallScene[] = R"({
  "image": {"width": 40, "height": 30, "samples": 1},
  "camera": {"position": [0, 0, 5], "target": [0, 0, 0]},
  "lights": [{"position": [0, 0, 5]}],
  "textures": {
    "ramp": {"class": "Gradient"},
    "pattern": {"class": "Checker", "params": {"tiling": 3, "color1": [0.2, 0.2, 0.2]}},
    "tagger": {"class": "Orvanti", "params": {"map": "pattern", "mask": "ramp", "MaterialID": 9,
                                            "Threshold": {"keys": [[0, 0.25], [4, 0.75]]}}}
  },
  "materials": {"surface": {"class": "Standard", "effectsChannel": 3,
                            "params": {"diffuseMap": "tagger"}}},
  "objects": [{"shape": "plane", "normal": [0, 0, 1], "size": [3, 2], "material": "surface"},
              {"shape": "sphere", "center": [-1, 0.5, 1], "radius": 0.3}]
})";

class TaggedWall {
 public:
  TaggedWall() {
    Failure error;
    EXPECT_TRUE(LoadSceneText(kWallScene, "wall.json", Classes(), &scene, &error)) << error.message;
    tex = static_cast<OrvantiTex*>(scene.FindTexture("tagger"));
    mask = scene.FindTexture("ramp");
  }

  // What pixel (x, y) must carry, from the mask itself at the pixel's centre: nothing off the
  // wall or on the ball, the material's channel where the mask is not above the threshold, the
  // texture's material ID where it is.
  int ExpectedId(int x, int y, TimeValue t, float threshold) const {
    CameraRays rays(scene.camera, scene.width, scene.height);
    Hit hit;
    if (!ShapeIndex(scene.shapes).Nearest(rays.Through(x + 0.5f, y + 0.5f), 1e30f, &hit)) return 0;
    if (hit.shape != 0) return 0;
    RenderShadeContext sc;
    sc.time = t;
    sc.uvw = hit.uvw;
    return mask->EvalMono(sc) > threshold ? kMaterialId : kSurfaceId;
  }

  Scene scene;
  OrvantiTex* tex = nullptr;
  Texmap* mask = nullptr;
};

TEST(RenderTest, IdChannelFollowsTheMaskAndTheAnimatedThreshold) {
  TaggedWall wall;
  ASSERT_TRUE(wall.tex && wall.mask);
  struct Case {
    int frame;
    float threshold;
  };
  for (const Case& c : {Case{0, 0.25f}, Case{2, 0.5f}, Case{4, 0.75f}}) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    RenderOptions options;
    options.threads = 3;
    RenderedFrame frame = RenderFrame(wall.scene, c.frame, options);
    EXPECT_FLOAT_EQ(c.threshold, wall.tex->threshold);  // Update ran for the frame's time
    int counts[3] = {0, 0, 0}, wrong = 0;
    for (int y = 0; y < wall.scene.height; ++y)
      for (int x = 0; x < wall.scene.width; ++x) {
        int expected = wall.ExpectedId(x, y, FrameTime(c.frame), c.threshold);
        int actual = frame.gbuffer.Id(x, y);
        counts[expected == 0 ? 0 : expected == kSurfaceId ? 1 : 2]++;
        if (actual != expected && ++wrong <= 5)
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): id " << actual << ", expected "
                        << expected;
        // The wall is shaded, tagged or not.
        if (expected != 0) {
          EXPECT_GT(frame.beauty.At(x, y).r, 0.0f);
        }
      }
    EXPECT_EQ(0, wrong);
    // Every kind of pixel occurs, so the comparison above means something.
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[1], 0);
    EXPECT_GT(counts[2], 0);
  }
}

TEST(RenderTest, AFrameIsTheSameOnOneThreadAndOnMany) {
  TaggedWall wall;
  wall.scene.samples = 5;
  RenderOptions one, many;
  one.threads = 1;
  many.threads = 8;
  RenderedFrame a = RenderFrame(wall.scene, 1, one), b = RenderFrame(wall.scene, 1, many);
  for (int y = 0; y < wall.scene.height; ++y)
    for (int x = 0; x < wall.scene.width; ++x) {
      ASSERT_EQ(a.gbuffer.Id(x, y), b.gbuffer.Id(x, y)) << x << ", " << y;
      ASSERT_EQ(a.beauty.At(x, y), b.beauty.At(x, y)) << x << ", " << y;
    }
}

// Keeps what each evaluation's context said of its footprint, beside the sample it was for.
class FootprintRecorder : public Texmap {
 public:
  struct Seen {
    float x, y;
    Point3 uvw, duvw;
  };
  std::vector<Seen> seen;

  void DeleteThis() override { delete this; }
  void GetClassName(CStr& name) override { name = "FootprintRecorder"; }
  Class_ID ClassID() override { return Class_ID(0xF007, 1); }
  AColor EvalColor(ShadeContext& sc) override {
    auto& render = static_cast<RenderShadeContext&>(sc);  // the renderer's, in this program
    seen.push_back({render.sampleX, render.sampleY, sc.UVW(0), sc.DUVW(0)});
    return AColor(0.5f, 0.5f, 0.5f, 1.0f);
  }
};

// A floor seen at a slant, whose footprint grows with the distance, and a sphere that turns its
// seam (u = 0 = 1) to the camera. Each sample's footprint is its own, the one a context made
// for that sample alone finds, not one carried over from the sample before; and a footprint
// across the seam is the short way round it, as the surface's own derivatives say, not the
// whole of u.
TEST(RenderTest, AFootprintIsEachSamplesOwnAndGoesTheShortWayAcrossTheSeam) {
  Scene scene;
  Failure error;
  ASSERT_TRUE(LoadSceneText(R"({
    "image": {"width": 24, "height": 16, "samples": 4},
    "camera": {"position": [0, 0.5, -5], "target": [0, 0, 0], "fov": 30},
    "materials": {"paint": {"class": "Standard"}},
    "objects": [{"shape": "plane", "center": [0, -1, 0], "size": [30, 30], "material": "paint"},
                {"shape": "sphere", "radius": 1, "material": "paint"}]
  })",
                            "footprint.json", Classes(), &scene, &error))
      << error.message;
  auto* recorder = new FootprintRecorder;
  ParamHandle map = FindParam(scene.FindMaterial("paint"), "diffuseMap");
  ASSERT_NE(nullptr, map.block);
  ASSERT_TRUE(map.block->SetValue(map.def->id, 0, static_cast<Texmap*>(recorder)));
  RenderOptions one;
  one.threads = 1;
  RenderFrame(scene, 0, one);
  ASSERT_GT(recorder->seen.size(), size_t(24 * 16)) << "the shapes fill most of the picture";

  CameraRays rays(scene.camera, scene.width, scene.height);
  ShapeIndex index(scene.shapes);
  const float cell = 0.5f;  // four samples a pixel: cells of half a pixel
  std::set<float> footprints;
  int acrossTheSeam = 0;
  for (const FootprintRecorder::Seen& s : recorder->seen) {
    SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
    Hit hit;
    ASSERT_TRUE(index.Nearest(rays.Through(s.x, s.y), 1e30f, &hit));
    RenderShadeContext alone;
    alone.uvw = hit.uvw;
    alone.rays = &rays;
    alone.index = &index;
    alone.shape = &index.ShapeOf(hit.shape);
    alone.hit = &hit;
    alone.sampleX = s.x, alone.sampleY = s.y;
    alone.cellSize = cell;
    Point3 own = alone.DUVW(0);
    ASSERT_EQ(own.x, s.duvw.x);
    ASSERT_EQ(own.y, s.duvw.y);
    footprints.insert(s.duvw.x);
    if (hit.shape != 1) continue;
    // On the sphere, u changes by the surface's derivatives over a cell: the footprint of a
    // neighbour seen across the seam is of their size too.
    Point3 dx = alone.DUVWdx(0), dy = alone.DUVWdy(0);
    float expected = (std::fabs(dx.x) + std::fabs(dy.x)) * cell;
    Hit right;
    bool crosses = index.Nearest(rays.Through(s.x + cell, s.y), 1e30f, &right) &&
                   right.shape == 1 && std::fabs(right.uvw.x - hit.uvw.x) > 0.5f;
    acrossTheSeam += crosses;
    if (crosses) {
      // At most a few times the derivatives' (a neighbour below may miss the sphere), never the
      // long way round, and at least the short way to the neighbour on the right.
      EXPECT_LT(s.duvw.x, 3 * expected + 1e-3f) << "u " << hit.uvw.x << " to " << right.uvw.x;
      EXPECT_GE(s.duvw.x, 1.0f - std::fabs(right.uvw.x - hit.uvw.x) - 1e-6f);
    }
  }
  EXPECT_GT(acrossTheSeam, 0) << "no sample's neighbour lies across the seam";
  EXPECT_GT(footprints.size(), 50u) << "the footprints hardly differ: carried over?";
}

// Each sample sees the nearest shape, whatever the order the file lists them in: a ball standing
// on a floor covers the floor behind it, and a floor seen past the ball's side is the floor.
TEST(RenderTest, TheNearestShapeIsSeenInEitherOrder) {
  const std::string floor =
      R"({"shape": "plane", "size": [20, 20], "material": "floor"})";
  const std::string ball =
      R"({"shape": "sphere", "center": [0, 1, 0], "radius": 1, "material": "ball"})";
  auto scene = [](const std::string& first, const std::string& second) {
    return std::string(R"({
      "image": {"width": 24, "height": 18, "samples": 1},
      "camera": {"position": [0, 1.5, 6], "target": [0, 1, 0]},
      "materials": {"floor": {"class": "Standard", "effectsChannel": 1},
                    "ball": {"class": "Standard", "effectsChannel": 2}},
      "objects": [)") + first + ", " + second + "]}";
  };
  for (bool ballFirst : {false, true}) {
    SCOPED_TRACE(ballFirst ? "ball listed first" : "floor listed first");
    Scene s;
    Failure error;
    ASSERT_TRUE(LoadSceneText(ballFirst ? scene(ball, floor) : scene(floor, ball), "order.json",
                              Classes(), &s, &error))
        << error.message;
    RenderedFrame frame = RenderFrame(s, 0, RenderOptions());
    CameraRays rays(s.camera, s.width, s.height);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        // The ball by its own geometry: a ray through the pixel's centre meets the sphere.
        Ray ray = rays.Through(x + 0.5f, y + 0.5f);
        Point3 toCentre = Point3(0, 1, 0) - ray.origin;
        float along = DotProd(toCentre, ray.dir) / DotProd(ray.dir, ray.dir);
        Point3 closest = ray.origin + ray.dir * along - Point3(0, 1, 0);
        bool onBall = along > 0 && DotProd(closest, closest) < 0.98f;  // clear of the rim
        bool offBall = DotProd(closest, closest) > 1.02f;
        if (onBall) {
          EXPECT_EQ(2, frame.gbuffer.Id(x, y)) << x << ", " << y;
        }
        Point3 onFloor = ray.origin + ray.dir * (ray.dir.y < 0 ? -ray.origin.y / ray.dir.y : 0.0f);
        bool floorHit = ray.dir.y < 0 && std::fabs(onFloor.x) < 9.5f && std::fabs(onFloor.z) < 9.5f;
        if (offBall && floorHit) {
          EXPECT_EQ(1, frame.gbuffer.Id(x, y)) << x << ", " << y;
        }
      }
  }
}

// A renderer serves many frames, which may change size and samples: nothing of an earlier frame
// may show in a later one.
TEST(RenderTest, AReusedRendererGivesTheFramesThatFreshOnesGive) {
  TaggedWall wall;
  struct Step {
    int frame, width, height, samples;
  } steps[] = {{0, 40, 30, 1}, {4, 40, 30, 1}, {2, 40, 30, 4}, {3, 24, 18, 4}, {1, 40, 30, 1}};
  RenderOptions options;
  options.threads = 4;
  Renderer reused(options);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.frame);
    wall.scene.width = step.width;
    wall.scene.height = step.height;
    wall.scene.samples = step.samples;
    RenderedFrame again = reused.Render(wall.scene, step.frame);
    RenderedFrame fresh = RenderFrame(wall.scene, step.frame, options);
    ASSERT_EQ(fresh.beauty.width, again.beauty.width);
    ASSERT_EQ(fresh.beauty.height, again.beauty.height);
    ASSERT_EQ(fresh.gbuffer.Samples(), again.gbuffer.Samples());
    for (int y = 0; y < step.height; ++y)
      for (int x = 0; x < step.width; ++x) {
        ASSERT_EQ(fresh.gbuffer.Id(x, y), again.gbuffer.Id(x, y)) << x << ", " << y;
        ASSERT_EQ(fresh.beauty.At(x, y), again.beauty.At(x, y)) << x << ", " << y;
        for (MatteType t : {MatteType::kShape, MatteType::kMaterial, MatteType::kId})
          for (int r = 0; r < fresh.gbuffer.Ranks(); ++r) {
            ASSERT_EQ(fresh.gbuffer.RanksOf(t, x, y)[r].key, again.gbuffer.RanksOf(t, x, y)[r].key);
            ASSERT_EQ(fresh.gbuffer.RanksOf(t, x, y)[r].coverage,
                      again.gbuffer.RanksOf(t, x, y)[r].coverage);
          }
      }
    // The next step of the same size renders into these buffers, uncleared.
    reused.Recycle(std::move(again));
  }
}

// The renderer's helpers also write the frames' files, so they may all be busy when a frame
// starts: the calling thread renders it alone rather than wait for them, and the helpers that
// come free after it, during the next frame, find nothing of it left to do.
TEST(RenderTest, AFrameRendersWhileItsHelpersAreBusy) {
  TaggedWall wall;
  wall.scene.samples = 4;
  RenderOptions one, three;
  one.threads = 1;
  three.threads = 3;
  auto expectSame = [&](const RenderedFrame& a, const RenderedFrame& b) {
    int wrong = 0;
    for (int y = 0; y < wall.scene.height; ++y)
      for (int x = 0; x < wall.scene.width; ++x)
        wrong += a.gbuffer.Id(x, y) != b.gbuffer.Id(x, y) || !(a.beauty.At(x, y) == b.beauty.At(x, y));
    EXPECT_EQ(0, wrong) << "pixels unlike those of a frame on one thread";
  };
  RenderedFrame two = RenderFrame(wall.scene, 2, one), four = RenderFrame(wall.scene, 4, one);
  Renderer renderer(three);
  std::atomic<bool> hold{true};
  std::atomic<int> holding{0};
  for (int i = 0; i < 2; ++i)
    renderer.Helpers().Post([&] {
      ++holding;
      while (hold) Sleep(1);
    });
  while (holding < 2) Sleep(1);
  RenderedFrame busy;
  WithinSeconds(120, "a frame whose helpers are busy", [&] { busy = renderer.Render(wall.scene, 2); });
  expectSame(two, busy);
  // Frame 4 renders into frame 2's buffers while the helpers, let go, take frame 2's tiles left.
  renderer.Recycle(std::move(busy));
  hold = false;
  RenderedFrame next = renderer.Render(wall.scene, 4);
  expectSame(four, next);
}

// The Chebyshev distance from (x, y) to the nearest pixel with a sample carrying id; a large
// number when there is none.
int DistanceToId(const GBuffer& g, int x, int y, int id) {
  int best = 1 << 20;
  for (int j = 0; j < g.Height(); ++j)
    for (int i = 0; i < g.Width(); ++i)
      if (g.Coverage(i, j, id) > 0)
        best = std::min(best, std::max(std::abs(i - x), std::abs(j - y)));
  return best;
}

TEST(RenderTest, EffectsChangeOnlyPixelsNearTheirId) {
  TaggedWall wall;
  wall.scene.samples = 4;
  RenderedFrame frame = RenderFrame(wall.scene, 4, RenderOptions());
  const GBuffer& g = frame.gbuffer;

  Effect glow = DefaultEffect(EffectKind::Glow);
  glow.id = kMaterialId;
  glow.size = 4;
  glow.colour = AColor(1, 0.5f, 0, 1);
  Effect correct = DefaultEffect(EffectKind::ColourCorrect);
  correct.id = kSurfaceId;
  correct.colour = AColor(0, 0, 1, 1);

  struct Case {
    Effect effect;
    int reach;  // how far from the id's samples the effect may change pixels
  };
  for (const Case& c : {Case{glow, 4}, Case{correct, 0}}) {
    SCOPED_TRACE(c.effect.kind == EffectKind::Glow ? "glow" : "colour correction");
    Image result = ApplyEffects({c.effect}, frame.beauty, g);
    int changedNear = 0;
    for (int y = 0; y < g.Height(); ++y)
      for (int x = 0; x < g.Width(); ++x) {
        bool changed = result.At(x, y) != frame.beauty.At(x, y);
        int distance = DistanceToId(g, x, y, c.effect.id);
        if (distance > c.reach)
          ASSERT_FALSE(changed) << "pixel (" << x << ", " << y << ") at distance " << distance;
        else
          changedNear += changed;
      }
    EXPECT_GT(changedNear, 0);
  }
  // Glow reaches beyond the tagged pixels, up to its size and no farther.
  Image glowed = ApplyEffects({glow}, frame.beauty, g);
  bool reachedOutside = false;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      reachedOutside |=
          g.Coverage(x, y, kMaterialId) == 0 && glowed.At(x, y) != frame.beauty.At(x, y);
  EXPECT_TRUE(reachedOutside);
}

// A progress bar goes only to a terminal: a log or a pipe never gets one, however long a frame.
TEST(RenderTest, ProgressBarStaysOffFilesAndPipes) {
  char folder[MAX_PATH], path[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
  ASSERT_NE(0u, GetTempFileNameA(folder, "bar", 0, path));
  FILE* file = std::fopen(path, "w+");
  ASSERT_NE(nullptr, file);
  {
    ProgressBar bar(file, "frame 1", 0.0);
    for (int i = 0; i <= 10; ++i) bar.Show(i / 10.0);
  }
  EXPECT_EQ(0L, std::ftell(file));
  std::fclose(file);
  DeleteFileA(path);
}

}  // namespace
