// Triangle meshes: the watertight triangle test, a mesh's hierarchy against a test of every
// triangle, instances placed through nested transforms and sharing one hierarchy, the UV
// derivatives of every kind of surface, and a closed mesh rendered without a gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "camera_rays.h"
#include "fixtures/icosphere_mesh.h"
#include "frame_memory.h"
#include "mesh_hierarchy.h"
#include "model_placement.h"
#include "param_block.h"
#include "render_shade_context.h"
#include "renderer.h"
#include "scene.h"
#include "scene_element.h"
#include "scene_geometry.h"
#include "shape_index.h"
#include "triangle_intersection.h"

namespace {

// A small generator of our own, so that every run draws the same numbers.
struct Lcg {
  uint32_t state = 2024;
  float Next(float lo, float hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * (state >> 8) / 16777216.0f;
  }
  Point3 InBox(float reach) {
    return Point3(Next(-reach, reach), Next(-reach, reach), Next(-reach, reach));
  }
  Point3 Direction() {
    for (;;) {
      Point3 d = InBox(1);
      if (d.Length() > 0.1f && d.Length() <= 1) return Normalize(d);
    }
  }
};

AffineTransform Translation(float x, float y, float z) {
  AffineTransform t;
  t.m[0][3] = x, t.m[1][3] = y, t.m[2][3] = z;
  return t;
}

AffineTransform RotationY(float degrees) {
  float a = degrees * 3.14159265f / 180.0f;
  AffineTransform t;
  t.m[0][0] = std::cos(a), t.m[0][2] = std::sin(a);
  t.m[2][0] = -std::sin(a), t.m[2][2] = std::cos(a);
  return t;
}

AffineTransform Scaling(float x, float y, float z) {
  AffineTransform t;
  t.m[0][0] = x, t.m[1][1] = y, t.m[2][2] = z;
  return t;
}

// Two triangles sharing the diagonal of the square (0..1)^2 at z = 0, with UVs equal to x, y.
TriangleMesh UnitSquare() {
  TriangleMesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  mesh.normals.assign(4, Point3(0, 0, 1));
  mesh.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

std::shared_ptr<const ModelPlacement> Place(std::shared_ptr<const Model> model,
                                            const AffineTransform& toWorld,
                                            const std::string& name = "") {
  auto placement = std::make_shared<ModelPlacement>();
  placement->name = name;
  placement->model = std::move(model);
  placement->toWorld = toWorld;
  return placement;
}

TEST(TriangleTest, HitsAndMisses) {
  const Point3 p0(0, 0, 0), p1(2, 0, 0), p2(0, 2, 0);
  struct Case {
    const char* what;
    Ray ray;
    float tMax;
    bool hits;
    float t, b1, b2;
  };
  const Case cases[] = {
      {"front", {{0.5f, 0.5f, 3}, {0, 0, -1}}, 1e30f, true, 3, 0.25f, 0.25f},
      {"back", {{0.5f, 1, -2}, {0, 0, 1}}, 1e30f, true, 2, 0.25f, 0.5f},
      {"a long direction keeps its own distances",
       {{0.5f, 0.5f, 4}, {0, 0, -4}},
       1e30f,
       true,
       1,
       0.25f,
       0.25f},
      {"slanted",
       {{-1, 0.5f, 1}, Normalize(Point3(1.5f, 0, -1))},
       1e30f,
       true,
       Point3(1.5f, 0, -1).Length(),
       0.25f,
       0.25f},
      {"beside it", {{1.5f, 1.5f, 3}, {0, 0, -1}}, 1e30f, false, 0, 0, 0},
      {"behind the ray", {{0.5f, 0.5f, 3}, {0, 0, 1}}, 1e30f, false, 0, 0, 0},
      {"beyond tMax", {{0.5f, 0.5f, 3}, {0, 0, -1}}, 2.5f, false, 0, 0, 0},
      {"in its plane", {{-1, 0.5f, 0}, {1, 0, 0}}, 1e30f, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TriangleHit hit;
    ASSERT_EQ(c.hits, IntersectTriangle(TriangleRay(c.ray), p0, p1, p2, 1e-4f, c.tMax, &hit));
    if (!c.hits) continue;
    EXPECT_NEAR(c.t, hit.t, 1e-5f);
    EXPECT_NEAR(c.b1, hit.b1, 1e-6f);
    EXPECT_NEAR(c.b2, hit.b2, 1e-6f);
  }
  TriangleHit hit;
  EXPECT_FALSE(
      IntersectTriangle(TriangleRay(Ray{{0.5f, 0, 3}, {0, 0, -1}}), p0, p1, p1, 0, 1e30f, &hit))
      << "a triangle of no area";
}

// Rays aimed at points of an edge that two triangles share, and at a vertex that six share,
// each ray through the surface they make rather than along it: each meets at least one of them,
// from either side, at any angle, far from the origin where rounding is coarse. The surface
// bends a little at the edge and round the vertex, as a mesh does.
TEST(TriangleTest, NoRayPassesBetweenTrianglesThatShareAnEdge) {
  Lcg random;
  int rays = 0;
  for (int round = 0; round < 200; ++round) {
    Point3 centre = random.InBox(1000);
    Point3 normal = random.Direction();
    Point3 across = Normalize(CrossProd(normal, random.Direction()));
    Point3 along = CrossProd(normal, across);
    auto bent = [&](float x, float y) {
      return centre + across * x + along * y + normal * random.Next(-0.2f, 0.2f);
    };
    // The edge from a to b; c on one side of it, d on the other.
    Point3 a = bent(random.Next(-0.5f, 0.5f), -2), b = bent(random.Next(-0.5f, 0.5f), 2);
    Point3 c = bent(random.Next(-3, -1.5f), random.Next(-1, 1));
    Point3 d = bent(random.Next(1.5f, 3), random.Next(-1, 1));
    Point3 fan[6];
    for (int f = 0; f < 6; ++f) {
      float angle = (f + random.Next(-0.3f, 0.3f)) * 3.14159265f / 3;
      float reach = random.Next(1, 3);
      fan[f] = bent(reach * std::cos(angle), reach * std::sin(angle));
    }
    for (int k = 0; k < 50; ++k, ++rays) {
      Ray ray;
      do ray.dir = random.Direction();
      while (std::fabs(DotProd(ray.dir, normal)) < 0.5f);
      Point3 target = a + (b - a) * random.Next(0, 1);
      ray.origin = target - ray.dir * random.Next(1, 50);
      TriangleRay r(ray);
      TriangleHit hit;
      bool either = IntersectTriangle(r, a, b, c, 0, 1e30f, &hit) ||
                    IntersectTriangle(r, b, a, d, 0, 1e30f, &hit);
      ASSERT_TRUE(either) << "round " << round << ", ray " << k;

      ray.origin = centre - ray.dir * random.Next(1, 50);
      TriangleRay toVertex(ray);
      bool any = false;
      for (int f = 0; f < 6; ++f)
        any = any || IntersectTriangle(toVertex, centre, fan[f], fan[(f + 1) % 6], 0, 1e30f, &hit);
      ASSERT_TRUE(any) << "round " << round << ", ray " << k << " at the shared vertex";
    }
  }
  EXPECT_EQ(10000, rays);
}

// The hierarchy finds what a test of every triangle finds: the same distance and a triangle at
// that distance, for 100,000 rays from inside, outside and along the axes, against a closed
// sphere, a cloud of loose triangles of every size, and twins that lie on one another.
TEST(MeshHierarchyTest, FindsTheNearestHitOfEveryTriangleTested) {
  TriangleMesh mesh = Icosphere(4);
  Lcg random;
  for (int i = 0; i < 3000; ++i) {
    uint32_t first = static_cast<uint32_t>(mesh.positions.size());
    Point3 corner = random.InBox(3);
    float size = i % 10 == 0 ? 2.0f : 0.2f;
    for (int k = 0; k < 3; ++k) mesh.positions.push_back(corner + random.InBox(size));
    mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
    if (i % 100 == 0) mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
  }
  mesh.normals.clear();
  mesh.uvs.clear();
  MeshHierarchy hierarchy(mesh);
  EXPECT_GT(hierarchy.NodeCount(), 1u);
  EXPECT_LE(hierarchy.Bytes(), MeshHierarchy::MostBytes(mesh.TriangleCount()));

  int hits = 0, blocked = 0;
  for (int r = 0; r < 100000; ++r) {
    Ray ray;
    ray.origin = r % 5 == 0 ? random.InBox(0.5f) : random.InBox(6);
    if (r % 7 == 0) {
      Point3 d;
      d[r % 3] = r % 2 ? 1.0f : -1.0f;
      ray.dir = d;
    } else {
      ray.dir = random.Direction();
    }
    float tMax = r % 3 == 0 ? random.Next(0.5f, 8) : 1e30f;
    TriangleRay tr(ray);
    float nearest = tMax;
    int found = -1;
    for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
      const uint32_t* v = &mesh.indices[3 * t];
      TriangleHit h;
      if (IntersectTriangle(tr, mesh.positions[v[0]], mesh.positions[v[1]], mesh.positions[v[2]],
                            1e-4f, nearest, &h))
        nearest = h.t, found = static_cast<int>(t);
    }
    MeshHit hit;
    bool hitFound = hierarchy.Nearest(ray, 1e-4f, tMax, &hit);
    ASSERT_EQ(found >= 0, hitFound) << "ray " << r;
    ASSERT_EQ(found >= 0, hierarchy.Occluded(ray, 1e-4f, tMax)) << "ray " << r;
    if (found < 0) continue;
    ++hits;
    blocked += tMax < 1e30f;
    ASSERT_EQ(nearest, hit.t) << "ray " << r;
    if (hit.triangle != found) {  // a tie: the hierarchy's triangle is at the same distance
      const uint32_t* v = &mesh.indices[3 * size_t(hit.triangle)];
      TriangleHit h;
      ASSERT_TRUE(IntersectTriangle(tr, mesh.positions[v[0]], mesh.positions[v[1]],
                                    mesh.positions[v[2]], 1e-4f, 1e30f, &h));
      ASSERT_EQ(nearest, h.t) << "ray " << r;
    }
  }
  EXPECT_GT(hits, 30000);
  EXPECT_GT(blocked, 5000);
}

TEST(MeshHierarchyTest, SmallAndEmptyMeshes) {
  TriangleMesh empty;
  MeshHierarchy none(empty);
  MeshHit hit;
  EXPECT_FALSE(none.Nearest(Ray{{0, 0, 1}, {0, 0, -1}}, 0, 1e30f, &hit));
  EXPECT_EQ(0u, none.Bytes());
  TriangleMesh square = UnitSquare();
  MeshHierarchy one(square);
  EXPECT_EQ(1u, one.NodeCount());
  ASSERT_TRUE(one.Nearest(Ray{{0.75f, 0.25f, 1}, {0, 0, -1}}, 0, 1e30f, &hit));
  EXPECT_EQ(0, hit.triangle);
  ASSERT_TRUE(one.Nearest(Ray{{0.25f, 0.75f, 1}, {0, 0, -1}}, 0, 1e30f, &hit));
  EXPECT_EQ(1, hit.triangle);
}

// A model of one mesh placed by two nodes, the model itself placed twice: every instance is
// where its transforms, composed in order, put it, with its normal and UV, and the mesh has one
// hierarchy and counts once in memory.
TEST(MeshInstanceTest, NestedTransformsPlaceInstancesThatShareOneHierarchy) {
  auto model = std::make_shared<Model>();
  model->meshes.push_back(UnitSquare());
  ModelInstance flat{"flat", 0, Translation(-0.5f, -0.5f, 0)};
  // Scaled twice as wide, turned a quarter about y (so it faces +x), then moved up: the order
  // matters, and a wrong one puts the square elsewhere.
  ModelInstance turned{"turned", 0, Translation(0, 3, 0) * RotationY(90) * Scaling(2, 1, 1)};
  model->instances = {flat, turned};
  Scene scene;
  scene.models = {Place(model, Translation(0, 0, -10), "left"),
                  Place(model, Translation(5, 0, -10) * RotationY(180), "right")};
  scene.Update(0);
  SceneGeometry geometry(scene, nullptr);
  const ShapeIndex& index = geometry.Index();
  ASSERT_EQ(4, index.ShapeCount());
  EXPECT_EQ(1u, geometry.MeshCount());
  const TriangleMesh& mesh = model->meshes[0];
  MeshHierarchy alone(mesh);
  EXPECT_EQ(MeshArrayBytes(mesh) + alone.Bytes(), geometry.MeshBytes());
  EXPECT_EQ(MeshBytes(mesh), SceneMeshBytes(scene));

  struct Case {
    const char* what;
    Ray ray;
    int shape;
    Point3 point, normal, uvw;
  };
  const Case cases[] = {
      {"left flat",
       {{0.25f, -0.25f, 0}, {0, 0, -1}},
       0,
       {0.25f, -0.25f, -10},
       {0, 0, 1},
       {0.75f, 0.25f, 0}},
      // The square spans x 0..2 of its own before it turns: after, z from 0 to -2, at x = 0.
      {"left turned",
       {{5, 3.5f, -10.5f}, {-1, 0, 0}},
       1,
       {0, 3.5f, -10.5f},
       {1, 0, 0},
       {0.25f, 0.5f, 0}},
      // Turned half round about the placement's origin: the flat square faces -z at x = 5.
      {"right flat",
       {{5.25f, 0.25f, -20}, {0, 0, 1}},
       2,
       {5.25f, 0.25f, -10},
       {0, 0, -1},
       {0.25f, 0.75f, 0}},
      {"right turned", {{0, 3.5f, -9}, {1, 0, 0}}, 3, {5, 3.5f, -9}, {-1, 0, 0}, {0.5f, 0.5f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hit hit;
    ASSERT_TRUE(index.Nearest(c.ray, 1e30f, &hit));
    EXPECT_EQ(c.shape, hit.shape);
    EXPECT_GE(hit.triangle, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(c.point[i], hit.point[i], 1e-4f) << "point " << i;
      EXPECT_NEAR(c.normal[i], hit.normal[i], 1e-5f) << "normal " << i;
      EXPECT_NEAR(c.normal[i], hit.surface[i], 1e-5f) << "surface normal " << i;
      EXPECT_NEAR(c.uvw[i], hit.uvw[i], 1e-5f) << "uvw " << i;
    }
  }
  EXPECT_TRUE(index.Occluded(Ray{{0, 0, 0}, {0, 0, -1}}, 20));
  EXPECT_FALSE(index.Occluded(Ray{{0, 0, 0}, {0, 0, -1}}, 9.5f));

  const MatteKeys& keys = *geometry.Keys();
  ASSERT_EQ(4u, keys.shapeKey.size());
  const char* names[] = {"left/flat", "left/turned", "right/flat", "right/turned"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(names[i], keys.shapeNames[keys.shapeKey[i]]);
}

// A mesh's shading normal comes from its vertices' normals, and faces the ray as the face does;
// a transform that scales unevenly carries normals by its inverse transpose.
TEST(MeshInstanceTest, ShadingNormalsAreInterpolatedAndCarriedAsNormals) {
  auto model = std::make_shared<Model>();
  TriangleMesh mesh = UnitSquare();
  Point3 tilted = Normalize(Point3(1, 0, 1));
  mesh.normals = {Point3(0, 0, 1), tilted, tilted, Point3(0, 0, 1)};
  model->meshes.push_back(mesh);
  model->instances = {{"square", 0, Scaling(4, 1, 1)}};
  Scene scene;
  scene.models = {Place(model, AffineTransform())};
  SceneGeometry geometry(scene, nullptr);
  // Along x the vertex normals blend from +z to the tilted one, the same in both triangles;
  // stretched four times along x, a normal's x shrinks four times.
  auto expected = [&](float meshX) {
    Point3 n = Point3(0, 0, 1) * (1 - meshX) + tilted * meshX;
    return Normalize(Point3(n.x / 4, n.y, n.z));
  };
  struct Case {
    const char* what;
    Ray ray;
    Point3 normal;
  };
  const Case cases[] = {
      {"near x = 0", {{0.04f, 0.3f, 1}, {0, 0, -1}}, expected(0.01f)},
      {"halfway", {{2, 0.7f, 1}, {0, 0, -1}}, expected(0.5f)},
      {"from behind, flipped", {{3, 0.5f, -1}, {0, 0, 1}}, -expected(0.75f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hit hit;
    ASSERT_TRUE(geometry.Index().Nearest(c.ray, 1e30f, &hit));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.normal[i], hit.normal[i], 1e-5f) << i;
    EXPECT_EQ(c.ray.dir.z < 0 ? 1.0f : -1.0f, hit.surface.z);
  }
}

// Each kind of surface gives the derivatives of its UVs along the picture's x and y that its
// UVs themselves show, as the difference of the UVs of rays a small step apart: planes,
// spheres, boxes, and a mesh placed with an uneven scale and a turn.
TEST(UvDerivativesTest, MatchTheUvsOfNeighbouringRays) {
  auto model = std::make_shared<Model>();
  model->meshes.push_back(Icosphere(2));
  model->instances = {
      {"ball", 0, Translation(-1.5f, 0.8f, 0) * RotationY(30) * Scaling(0.6f, 0.4f, 0.8f)}};

  // A floor, a ball, a box and a wall.
  std::vector<SceneShape> shapes = {DefaultShape(ShapeKind::Plane), DefaultShape(ShapeKind::Sphere),
                                    DefaultShape(ShapeKind::Box), DefaultShape(ShapeKind::Plane)};
  shapes[0].center = Point3(0, -1, 0);
  shapes[0].size = Point3(8, 6, 1);
  shapes[1].center = Point3(0.3f, 0.2f, 0);
  shapes[1].radius = 0.7f;
  shapes[2].center = Point3(1.8f, 0.1f, 0.3f);
  shapes[2].size = Point3(0.8f, 1.2f, 0.6f);
  shapes[3].center = Point3(0, 0, -2);
  shapes[3].normal = Point3(0, 0, 1);
  shapes[3].size = Point3(10, 5, 1);
  MeshHierarchy hierarchy(model->meshes[0]);
  ShapeIndex index(shapes, {{&hierarchy, model->instances[0].toModel}});

  Camera camera = DefaultCamera();
  camera.position = Point3(0.5f, 1.5f, 5);
  camera.target = Point3(0, 0, 0);
  CameraRays rays(camera, 320, 240);
  struct Case {
    const char* what;
    float x, y;
    int shape;
  };
  const Case cases[] = {{"floor", 160, 225, 0},
                        {"sphere", 170, 110, 1},
                        {"box", 290, 130, 2},
                        {"wall", 20, 30, 3},
                        {"mesh", 60, 70, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hit hit;
    ASSERT_TRUE(index.Nearest(rays.Through(c.x, c.y), 1e30f, &hit));
    ASSERT_EQ(c.shape, hit.shape);
    RenderShadeContext sc;
    sc.rays = &rays;
    sc.index = &index;
    sc.shape = &index.ShapeOf(hit.shape);
    sc.hit = &hit;
    sc.sampleX = c.x, sc.sampleY = c.y;
    Point3 dx = sc.DUVWdx(1), dy = sc.DUVWdy(1);
    const float step = 0.05f;
    Hit right, down;
    ASSERT_TRUE(index.Nearest(rays.Through(c.x + step, c.y), 1e30f, &right));
    ASSERT_TRUE(index.Nearest(rays.Through(c.x, c.y + step), 1e30f, &down));
    ASSERT_EQ(c.shape, right.shape);
    ASSERT_EQ(c.shape, down.shape);
    Point3 seenDx = (right.uvw - hit.uvw) / step, seenDy = (down.uvw - hit.uvw) / step;
    float scale = std::max(
        {std::fabs(seenDx.x), std::fabs(seenDx.y), std::fabs(seenDy.x), std::fabs(seenDy.y)});
    ASSERT_GT(scale, 1e-4f);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(seenDx[i], dx[i], 0.03f * scale) << "d/dx of "
                                                   << "uv"[i];
      EXPECT_NEAR(seenDy[i], dy[i], 0.03f * scale) << "d/dy of "
                                                   << "uv"[i];
    }
    // A mesh's footprint comes from them: the sizes over the sample's cell.
    if (c.shape == 4) {
      sc.cellSize = 0.5f;
      Point3 footprint = sc.DUVW(1);
      EXPECT_FLOAT_EQ((std::fabs(dx.x) + std::fabs(dy.x)) * 0.5f, footprint.x);
      EXPECT_FLOAT_EQ((std::fabs(dx.y) + std::fabs(dy.y)) * 0.5f, footprint.y);
    }
  }
}

void SetUpView(Scene* scene, int width, int height, int samples, const Point3& eye) {
  IParamBlock2* settings = scene->SettingsElement()->Block();
  settings->SetValue(kWidth, 0, width);
  settings->SetValue(kHeight, 0, height);
  settings->SetValue(kSamples, 0, samples);
  IParamBlock2* camera = scene->CameraElement()->Block();
  camera->SetValue(kCameraPosition, 0, eye);
  camera->SetValue(kCameraTarget, 0, Point3(0, 0, 0));
}

// A closed icosphere at 64 samples a pixel: every pixel whose rays all meet the sphere inside
// it (its inscribed sphere, so its silhouette too) is wholly covered, never the background
// through an edge between two triangles.
TEST(MeshRenderTest, AClosedMeshShowsNoBackgroundThroughItsEdges) {
  auto model = std::make_shared<Model>();
  model->meshes.push_back(Icosphere(3));
  model->instances = {{"ball", 0, RotationY(17) * Scaling(1.3f, 1.3f, 1.3f)}};
  Scene scene;
  SetUpView(&scene, 72, 64, 64, Point3(0.4f, 0.9f, 3.6f));
  scene.models = {Place(model, AffineTransform())};
  scene.Update(0);
  RenderOptions options;
  options.threads = 2;
  RenderedFrame frame = RenderFrame(scene, 0, options);

  // The smallest distance from the centre to a face, over every face.
  const TriangleMesh& mesh = model->meshes[0];
  float inner = 1.0f;
  for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
    const uint32_t* v = &mesh.indices[3 * t];
    Point3 n = Normalize(CrossProd(mesh.positions[v[1]] - mesh.positions[v[0]],
                                   mesh.positions[v[2]] - mesh.positions[v[0]]));
    inner = std::min(inner, std::fabs(DotProd(n, mesh.positions[v[0]])));
  }
  inner *= 1.3f * 0.999f;
  CameraRays rays(scene.camera, scene.width, scene.height);
  auto meetsInner = [&](float x, float y) {
    Ray r = rays.Through(x, y);
    float b = DotProd(r.origin, r.dir);
    return b * b - (DotProd(r.origin, r.origin) - inner * inner) > 0;
  };
  int inside = 0;
  for (int y = 0; y < scene.height; ++y)
    for (int x = 0; x < scene.width; ++x) {
      if (!(meetsInner(x, y) && meetsInner(x + 1, y) && meetsInner(x, y + 1) &&
            meetsInner(x + 1, y + 1)))
        continue;
      ++inside;
      ASSERT_EQ(1.0f, frame.beauty.At(x, y).a) << "pixel " << x << ", " << y;
    }
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(0.0f, frame.beauty.At(0, 0).a);
}

// The hierarchy and the mattes' keys are built again only for a frame whose shapes or models
// changed: the frames of an unchanged scene share the keys, and a moved shape or a new model
// gives new ones with what changed.
TEST(SceneGeometryTest, IsBuiltAgainOnlyWhenShapesOrModelsChange) {
  Scene scene;
  SetUpView(&scene, 16, 12, 1, Point3(0, 0, 5));
  SceneElement* ball = scene.NewElement(ElementKind::Shape);
  ASSERT_NE(nullptr, ball);
  ball->Block()->SetValue(kShapeRadius, 0, 0.5f);
  RenderOptions options;
  options.threads = 2;
  Renderer renderer(options);
  RenderedFrame first = renderer.Render(scene, 0);
  RenderedFrame second = renderer.Render(scene, 1);
  EXPECT_EQ(first.matteKeys, second.matteKeys) << "an unchanged scene keeps its keys";

  // Another scene of the same shapes has keys of its own.
  Scene twin;
  SetUpView(&twin, 16, 12, 1, Point3(0, 0, 5));
  twin.NewElement(ElementKind::Shape)->Block()->SetValue(kShapeRadius, 0, 0.5f);
  RenderedFrame ofTwin = renderer.Render(twin, 0);
  EXPECT_NE(first.matteKeys, ofTwin.matteKeys);

  ball->Block()->SetValue(kShapeCenter, 0, Point3(3, 0, 0));  // out of the centre pixel
  RenderedFrame moved = renderer.Render(scene, 2);
  EXPECT_NE(first.matteKeys, moved.matteKeys);
  EXPECT_EQ(1.0f, first.beauty.At(8, 6).a);
  EXPECT_EQ(0.0f, moved.beauty.At(8, 6).a);

  auto model = std::make_shared<Model>();
  model->meshes.push_back(UnitSquare());
  model->instances = {{"tile", 0, Translation(-0.5f, -0.5f, 0)}};
  scene.models = {Place(model, AffineTransform(), "floor")};
  RenderedFrame withModel = renderer.Render(scene, 3);
  EXPECT_NE(moved.matteKeys, withModel.matteKeys);
  ASSERT_EQ(2u, withModel.matteKeys->shapeKey.size());
  EXPECT_EQ("floor/tile", withModel.matteKeys->shapeNames[withModel.matteKeys->shapeKey[1]]);
  EXPECT_EQ(1.0f, withModel.beauty.At(8, 6).a);
}

// A render's meshes count beside its frames: a frame that fits alone is refused with meshes
// that fill the rest, and the message gives the meshes' size.
TEST(MeshMemoryTest, MeshesCountInTheRendersMemory) {
  FrameShape shape{1000, 1000, 4, GBufferLayout{}};
  EXPECT_EQ("", RenderMemoryProblem(shape, 1, 0, 0, 0));
  size_t spare = RenderSpareBytes(shape, 1, 0, 0, 0);
  EXPECT_EQ("", RenderMemoryProblem(shape, 1, 0, spare, 0));
  EXPECT_EQ(0u, RenderSpareBytes(shape, 1, 0, spare, 0));
  std::string problem = RenderMemoryProblem(shape, 1, 0, spare + 1, 0);
  EXPECT_NE(std::string::npos, problem.find("and the meshes ")) << problem;

  // A welded mesh of n triangles has about n / 2 vertices: 28 bytes a triangle of arrays.
  TriangleMesh mesh = Icosphere(4);
  for (auto* v : {&mesh.positions, &mesh.normals}) v->shrink_to_fit();
  mesh.uvs.shrink_to_fit();
  mesh.indices.shrink_to_fit();
  size_t triangles = mesh.TriangleCount();
  EXPECT_EQ(mesh.positions.size() * 32 + triangles * 12 + MeshHierarchy::MostBytes(triangles),
            MeshBytes(mesh));
  EXPECT_LE(MeshHierarchy::MostBytes(triangles), triangles * 26);
}

}  // namespace
