// Where rays meet the scene's shapes, the normals there and the UV mapping that scene files
// document, and the id a pixel takes from its samples.
#include "shapes.h"

#include <gtest/gtest.h>

#include "gbuffer.h"

namespace {

SceneObject Shape(ShapeKind kind) {
  SceneObject o;
  o.shape = kind;
  return o;
}

TEST(ShapesTest, HitsNormalsAndUv) {
  SceneObject floor = Shape(ShapeKind::Plane);
  floor.size = Point3(4, 2, 1);
  SceneObject wall = Shape(ShapeKind::Plane);
  wall.normal = Point3(0, 0, 1);
  wall.size = Point3(4, 2, 1);
  SceneObject ball = Shape(ShapeKind::Sphere);
  ball.radius = 2;
  SceneObject box = Shape(ShapeKind::Box);
  box.size = Point3(2, 4, 6);

  struct Case {
    const char* what;
    SceneObject object;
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
    ASSERT_EQ(c.hits, Intersect(c.object, c.ray, 1e-4f, 1e30f, &hit));
    if (!c.hits) continue;
    EXPECT_NEAR(c.t, hit.t, 1e-4f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(c.normal[i], hit.normal[i], 1e-5f) << "normal " << i;
      EXPECT_NEAR(c.uvw[i], hit.uvw[i], 1e-5f) << "uvw " << i;
    }
  }
}

TEST(ShapesTest, NearestHitAndShadowRays) {
  std::vector<SceneObject> objects(2, Shape(ShapeKind::Sphere));
  objects[0].center = Point3(0, 0, -10);
  objects[1].center = Point3(0, 0, -5);
  Hit hit;
  ASSERT_TRUE(IntersectNearest(objects, Ray{{0, 0, 0}, {0, 0, -1}}, 1e30f, &hit));
  EXPECT_EQ(1, hit.object);
  EXPECT_NEAR(4.0f, hit.t, 1e-5f);
  EXPECT_TRUE(Occluded(objects, Ray{{0, 0, 0}, {0, 0, -1}}, 20.0f));
  EXPECT_FALSE(Occluded(objects, Ray{{0, 0, 0}, {0, 0, -1}}, 3.5f));  // the light is nearer
  EXPECT_FALSE(Occluded(objects, Ray{{0, 0, 0}, {0, 0, 1}}, 20.0f));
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

}  // namespace
