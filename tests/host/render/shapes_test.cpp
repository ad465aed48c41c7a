// Where rays meet the scene's shapes, the normals there and the UV mapping that scene files
// document, and the id a pixel takes from its samples.
#include "shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gbuffer.h"
#include "pixel_coverage.h"
#include "scene.h"
#include "shape_index.h"

namespace {

TEST(ShapesTest, HitsNormalsAndUv) {
  SceneShape floor = DefaultShape(ShapeKind::Plane);
  floor.size = Point3(4, 2, 1);
  SceneShape wall = DefaultShape(ShapeKind::Plane);
  wall.normal = Point3(0, 0, 1);
  wall.size = Point3(4, 2, 1);
  SceneShape ball = DefaultShape(ShapeKind::Sphere);
  ball.radius = 2;
  SceneShape box = DefaultShape(ShapeKind::Box);
  box.size = Point3(2, 4, 6);

  struct Case {
    const char* what;
    SceneShape object;
    Ray ray;
    bool hits;
    float t;
    Point3 normal, uvw;
  };
  const Case cases[] = {
      // A floor: u along +x, v along -z, 0..1 over its size.
      {"floor from above",
       floor,
       {{1, 5, -0.5f}, {0, -1, 0}},
       true,
       5,
       {0, 1, 0},
       {0.75f, 0.75f, 0}},
      {"floor from below faces the ray",
       floor,
       {{0, -1, 0}, {0, 1, 0}},
       true,
       1,
       {0, -1, 0},
       {0.5f, 0.5f, 0}},
      {"floor missed beside it", floor, {{2.5f, 5, 0}, {0, -1, 0}}, false, 0, {}, {}},
      {"floor seen edge on", floor, {{-5, 0, 0}, {1, 0, 0}}, false, 0, {}, {}},
      // A wall facing +z: u along +x, v along +y.
      {"wall", wall, {{-1, 0.5f, 3}, {0, 0, -1}}, true, 3, {0, 0, 1}, {0.25f, 0.75f, 0}},
      // A sphere: u around the y axis (0.5 facing +z), v from the bottom pole up.
      {"sphere front", ball, {{0, 0, 10}, {0, 0, -1}}, true, 8, {0, 0, 1}, {0.5f, 0.5f, 0}},
      {"sphere top", ball, {{0, 10, 0}, {0, -1, 0}}, true, 8, {0, 1, 0}, {0.5f, 1.0f, 0}},
      {"sphere missed", ball, {{0, 2.5f, 10}, {0, 0, -1}}, false, 0, {}, {}},
      {"sphere from inside", ball, {{0, 0, 0}, {1, 0, 0}}, true, 2, {-1, 0, 0}, {0.75f, 0.5f, 0}},
      // A box: each face 0..1 along its two other axes.
      {"box front", box, {{0.5f, 1, 10}, {0, 0, -1}}, true, 7, {0, 0, 1}, {0.75f, 0.75f, 0}},
      {"box side", box, {{-10, 0, 1.5f}, {1, 0, 0}}, true, 9, {-1, 0, 0}, {0.75f, 0.5f, 0}},
      {"box top", box, {{0, 10, 0}, {0, -1, 0}}, true, 8, {0, 1, 0}, {0.5f, 0.5f, 0}},
      {"box missed", box, {{1.5f, 0, 10}, {0, 0, -1}}, false, 0, {}, {}},
      {"box behind the ray", box, {{0, 0, 10}, {0, 0, 1}}, false, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hit hit;
    ASSERT_EQ(c.hits, Intersect(PrepareShape(c.object), c.ray, 1e-4f, 1e30f, &hit));
    if (!c.hits) continue;
    EXPECT_NEAR(c.t, hit.t, 1e-4f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(c.normal[i], hit.normal[i], 1e-5f) << "normal " << i;
      EXPECT_NEAR(c.uvw[i], hit.uvw[i], 1e-5f) << "uvw " << i;
    }
  }
}

TEST(ShapesTest, NearestHitAndShadowRays) {
  std::vector<SceneShape> objects(2, DefaultShape(ShapeKind::Sphere));
  objects[0].center = Point3(0, 0, -10);
  objects[1].center = Point3(0, 0, -5);
  ShapeIndex index(objects);
  Hit hit;
  ASSERT_TRUE(index.Nearest(Ray{{0, 0, 0}, {0, 0, -1}}, 1e30f, &hit));
  EXPECT_EQ(1, hit.shape);
  EXPECT_NEAR(4.0f, hit.t, 1e-5f);
  EXPECT_TRUE(index.Occluded(Ray{{0, 0, 0}, {0, 0, -1}}, 20.0f));
  EXPECT_FALSE(index.Occluded(Ray{{0, 0, 0}, {0, 0, -1}}, 3.5f));  // the light is nearer
  EXPECT_FALSE(index.Occluded(Ray{{0, 0, 0}, {0, 0, 1}}, 20.0f));
  EXPECT_FALSE(ShapeIndex({}).Nearest(Ray{{0, 0, 0}, {0, 0, -1}}, 1e30f, &hit));
}

// A small generator of our own, so that the scene is the same on every run.
struct Lcg {
  uint32_t state = 12345;
  float Next(float lo, float hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * (state >> 8) / 16777216.0f;
  }
};

// The hierarchy must find what a test of every shape finds: the same object, distance and UV
// for camera rays, the same answer for shadow rays, among a thousand shapes of every kind
// (coplanar twins among them, whose tie goes to the object listed first) and rays from
// inside, outside and along the axes.
TEST(ShapesTest, TheHierarchyFindsWhatEveryShapeTestedFinds) {
  Lcg random;
  std::vector<SceneShape> objects;
  for (int i = 0; i < 1000; ++i) {
    SceneShape o = DefaultShape(static_cast<ShapeKind>(i % 3));
    o.center = Point3(random.Next(-20, 20), random.Next(-20, 20), random.Next(-20, 20));
    o.radius = random.Next(0.1f, 1.5f);
    o.size = Point3(random.Next(0.2f, 3), random.Next(0.2f, 3), random.Next(0.2f, 3));
    const Point3 normals[] = {{0, 1, 0}, {0, 0, 1}, Normalize(Point3(1, 2, 3))};
    o.normal = normals[i % 3];
    objects.push_back(o);
    if (i % 100 == 0) objects.push_back(o);  // the same plane, sphere or box twice
  }
  std::vector<Shape> shapes;
  for (const SceneShape& o : objects) shapes.push_back(PrepareShape(o));
  ShapeIndex index(objects);

  int hits = 0, blocked = 0;
  for (int r = 0; r < 4000; ++r) {
    Ray ray;
    ray.origin = Point3(random.Next(-25, 25), random.Next(-25, 25), random.Next(-25, 25));
    if (r % 4 == 0) {  // along an axis
      Point3 d;
      d[r / 4 % 3] = r % 8 == 0 ? 1.0f : -1.0f;
      ray.dir = d;
    } else {
      ray.dir = Normalize(Point3(random.Next(-1, 1), random.Next(-1, 1), random.Next(-1, 1)));
    }
    float reach = random.Next(1, 60);

    Hit expected, found, candidate;
    bool expectHit = false, expectBlocked = false;
    for (size_t i = 0; i < shapes.size(); ++i) {
      if (!Intersect(shapes[i], ray, 1e-4f, 1e30f, &candidate)) continue;
      if (candidate.t < reach) expectBlocked = true;
      if (!expectHit || candidate.t < expected.t) {
        expected = candidate;
        expected.shape = static_cast<int>(i);
        expectHit = true;
      }
    }
    SCOPED_TRACE(::testing::Message() << "ray " << r);
    ASSERT_EQ(expectHit, index.Nearest(ray, 1e30f, &found));
    ASSERT_EQ(expectBlocked, index.Occluded(ray, reach));
    hits += expectHit;
    blocked += expectBlocked;
    if (!expectHit) continue;
    EXPECT_EQ(expected.shape, found.shape);
    EXPECT_EQ(expected.t, found.t);
    EXPECT_EQ(expected.uvw, found.uvw);
  }
  // The rays must hit and miss alike for the comparison to mean anything.
  EXPECT_GT(hits, 400);
  EXPECT_LT(hits, 3600);
  EXPECT_GT(blocked, 200);
}

// The sphere's UV against the angles of the normal found, in double precision, all round it and
// at its poles and seam. (asin of a float normal's y, as v once was, is off by up to 3e-6 near
// the poles, where asin magnifies the normal's rounding.)
TEST(ShapesTest, SphereUvIsTheExactAngleWithinFloatRounding) {
  SceneShape ball = DefaultShape(ShapeKind::Sphere);
  Shape shape = PrepareShape(ball);
  for (int i = 0; i <= 64; ++i)
    for (int j = 0; j <= 32; ++j) {
      double azimuth = (i / 64.0 - 0.5) * 2 * M_PI, elevation = (j / 32.0 - 0.5) * M_PI;
      Point3 n(static_cast<float>(std::cos(elevation) * std::sin(azimuth)),
               static_cast<float>(std::sin(elevation)),
               static_cast<float>(std::cos(elevation) * std::cos(azimuth)));
      Hit hit;
      ASSERT_TRUE(Intersect(shape, Ray{n * 3.0f, -n}, 1e-4f, 1e30f, &hit));
      double u = 0.5 + std::atan2(hit.normal.x, hit.normal.z) / (2 * M_PI);
      double v = 0.5 + std::atan2(hit.normal.y, std::hypot(hit.normal.x, hit.normal.z)) / M_PI;
      EXPECT_NEAR(u, hit.uvw.x, 2e-7) << i << " " << j;
      EXPECT_NEAR(v, hit.uvw.y, 4e-7) << i << " " << j;
    }
}

TEST(GBufferTest, APixelTakesTheIdOfMostOfItsSamples) {
  struct Case {
    std::vector<int> samples;
    int id;
  };
  const Case cases[] = {
      {{0}, 0},
      {{7}, 7},
      {{5, 5, 3, 0}, 5},
      {{3, 5, 5, 3}, 3},  // a tie goes to the smaller id
      {{9, 0, 0, 9, 9}, 9},
      {{1, 2, 3, 4}, 1},
      {{4, 4, 2, 2, 2, 4, 4}, 4},
  };
  PixelCoverage pixel(true);
  for (const Case& c : cases) {
    GBuffer g(1, 1, static_cast<int>(c.samples.size()));
    pixel.Clear();
    for (int id : c.samples) pixel.Add(0, 0, id);
    g.Store(0, 0, pixel);
    EXPECT_EQ(c.id, g.Id(0, 0)) << ::testing::PrintToString(c.samples);
  }
  GBuffer g(1, 1, 4);
  pixel.Clear();
  for (int id : {5, 5, 3, 0}) pixel.Add(0, 0, id);
  g.Store(0, 0, pixel);
  EXPECT_FLOAT_EQ(0.5f, g.Coverage(0, 0, 5));
  EXPECT_FLOAT_EQ(0.25f, g.Coverage(0, 0, 3));
  EXPECT_FLOAT_EQ(0.0f, g.Coverage(0, 0, 9));
}

// Ranks are by coverage, largest first, and keys of equal coverage in the order of their keys
// (the shape or material the scene names first; the smaller id), in whatever order the samples
// came: every order of a pixel's samples gives the same ranks, exactly these.
TEST(GBufferTest, RanksOfEqualCoverageComeInTheOrderOfTheirKeys) {
  // Shape keys and ids per sample: keys 2, 4 and 7 twice each, 9 once; ids 30, 5 and 200 twice
  // each, 0 (no id, never ranked) once.
  const std::vector<int> shapes = {7, 2, 9, 4, 2, 7, 4};
  const std::vector<int> ids = {200, 30, 0, 5, 30, 200, 5};
  const std::vector<MatteRank> shapeRanks = {
      {2, 2 / 7.0f}, {4, 2 / 7.0f}, {7, 2 / 7.0f}, {9, 1 / 7.0f}, {-1, 0}};
  const std::vector<MatteRank> idRanks = {{5, 2 / 7.0f}, {30, 2 / 7.0f}, {200, 2 / 7.0f}, {-1, 0}};
  std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
  PixelCoverage pixel(true);
  int orders = 0;
  do {
    pixel.Clear();
    for (int s : order) pixel.Add(shapes[s], shapes[s] + 100, ids[s]);
    MatteRank got[5];
    pixel.Ranks(MatteType::kShape, 5, got);
    for (int r = 0; r < 5; ++r) {
      ASSERT_EQ(shapeRanks[r].key, got[r].key) << "rank " << r << ", " << ::testing::PrintToString(order);
      ASSERT_FLOAT_EQ(shapeRanks[r].coverage, got[r].coverage);
    }
    pixel.Ranks(MatteType::kMaterial, 3, got);  // fewer ranks than keys: the first ones
    for (int r = 0; r < 3; ++r) ASSERT_EQ(shapeRanks[r].key + 100, got[r].key) << "rank " << r;
    pixel.Ranks(MatteType::kId, 4, got);
    for (int r = 0; r < 4; ++r) {
      ASSERT_EQ(idRanks[r].key, got[r].key) << "rank " << r << ", " << ::testing::PrintToString(order);
      ASSERT_FLOAT_EQ(idRanks[r].coverage, got[r].coverage);
    }
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(5040, orders);
}

}  // namespace
