// Reading glTF and OBJ models: UVs the right way up, node transforms and instancing, every index
// type, made normals, materials and their pictures, OBJ's groups, welding and smoothing groups,
// and what is passed over.
#include "model_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <set>

#include "host/assets/gltf_fixture.h"
#include "host/temp_folder.h"
#include "model_memory.h"

namespace {

using nlohmann::json;

constexpr size_t kBudget = size_t(256) << 20;

void WriteText(const std::string& path, const std::string& text) {
  GltfFixture::Write(path, text);
}

// EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
// returns one. After a failed read the caller still gets the model as it was left, which is why
// the tests ASSERT the number of meshes before they index into them.
Model Read(const std::string& path) {
  Model model;
  Failure failure;
  EXPECT_TRUE(ReadModel(path, kBudget, &model, &failure)) << failure.message;
  return model;
}

// The tolerance is absolute and taken for each component by itself, which suits the small
// coordinates used here. A NaN fails too.
void ExpectNear(const Point3& expected, const Point3& actual, const std::string& what) {
  EXPECT_NEAR(expected.x, actual.x, 1e-5) << what;
  EXPECT_NEAR(expected.y, actual.y, 1e-5) << what;
  EXPECT_NEAR(expected.z, actual.z, 1e-5) << what;
}

// A 2 x 2 picture, its rows from the top: red, green / blue, white. The colour the Bitmap map
// shows at the maps' (u, v): column u * width, row (1 - v) * height from the top, clamped.
const char* PictureCorner(float u, float v) {
  static const char* const corners[2][2] = {{"red", "green"}, {"blue", "white"}};
  // At u = 1 the floor gives 2, one past the last column, so it is clamped to 1. The corner (1, 1)
  // gives column 1 and row 0, "green"; (0, 0) gives column 0 and row 2, clamped to 1, "blue".
  int column = std::clamp(int(std::floor(u * 2)), 0, 1);
  int row = std::clamp(int(std::floor((1 - v) * 2)), 0, 1);
  return corners[row][column];
}

// The picture's corner that a quad standing upright in x and y (+y up) shows at a corner of it,
// when the picture appears on it as in the tool that made the file.
const char* UprightCorner(const Point3& p) {
  return PictureCorner(p.x, p.y);  // the quad is the unit square: its corner is the picture's
}

// A unit quad whose corners carry the picture's corners as each format's convention says.
TEST(ModelReader, UVsShowThePictureAsTheAuthoringToolDid) {
  TempFolder folder;
  // glTF's UV origin is the picture's top-left: the quad's top-left corner (0, 1) has UV (0, 0).
  GltfFixture gltf;
  // The corners go top-left, top-right, bottom-left, bottom-right, and the UVs below follow the
  // same order.
  int positions = gltf.Floats({0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0}, 3);
  int uvs = gltf.Floats({0, 0, 1, 0, 0, 1, 1, 1}, 2);
  // Both triangles run counter-clockwise seen from +z: (0, 0), (1, 0), (1, 1), then (0, 0), (1,
  // 1), (0, 1).
  int indices = gltf.Indices({2, 3, 1, 2, 1, 0}, 5125);
  gltf.Mesh("quad", {{"POSITION", positions}, {"TEXCOORD_0", uvs}}, indices);
  gltf.Node({{"name", "quad"}, {"mesh", 0}});
  // OBJ's is the bottom-left: the same corner has UV (0, 1).
  std::string obj = JoinPath(folder.Path(), "quad.obj");
  // Corner for corner the same quad, with OBJ's indices counted from 1, so the face begins at the
  // bottom-left corner.
  WriteText(obj,
            "v 0 1 0\nv 1 1 0\nv 0 0 0\nv 1 0 0\n"
            "vt 0 1\nvt 1 1\nvt 0 0\nvt 1 0\n"
            "f 3/3 4/4 2/2 1/1\n");

  for (const std::string& path : {gltf.WriteGltf(folder.Path(), "quad"), obj}) {
    Model model = Read(path);
    ASSERT_EQ(1u, model.meshes.size()) << path;
    const TriangleMesh& mesh = model.meshes[0];
    ASSERT_EQ(2u, mesh.TriangleCount()) << path;
    ASSERT_EQ(2 * mesh.positions.size(), mesh.uvs.size()) << path;
    std::set<std::string> seen;
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
      const Point3& p = mesh.positions[v];
      // For glTF this holds only if the reader turns v over. The top-left corner (0, 1) should
      // show "red"; its UV (0, 0) becomes (0, 1), which gives row 0 and "red". Left as it was, (0,
      // 0) would give "blue".
      EXPECT_STREQ(UprightCorner(p), PictureCorner(mesh.uvs[2 * v], mesh.uvs[2 * v + 1]))
          << path << ": the corner at (" << p.x << ", " << p.y << ") has UV (" << mesh.uvs[2 * v]
          << ", " << mesh.uvs[2 * v + 1] << ")";
      seen.insert(UprightCorner(p));
    }
    // The loop above would also pass for a mesh that had lost some corners, so all four colours
    // must have turned up.
    EXPECT_EQ(4u, seen.size()) << path << ": every corner of the quad is read";
  }
}

TEST(ModelReader, NodeTransformsComposeDownTheHierarchyAndMeshesAreHeldOnce) {
  TempFolder folder;
  GltfFixture gltf;
  gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  gltf.Mesh("arm", {{"POSITION", 0}});
  gltf.document["scenes"][0]["nodes"] = {0};
  // root: moved 10 along x; left: turned 90 degrees about z and scaled 2; right: a matrix that
  // moves it 5 up; both arms place mesh 0.
  double s = std::sqrt(0.5);
  gltf.Node({{"name", "root"}, {"translation", {10, 0, 0}}, {"children", {1, 2}}});
  // A quaternion is written x, y, z, w. A quarter turn about z is (0, 0, sin 45, cos 45), so both
  // last parts are the root of a half.
  gltf.Node({{"name", "arm"}, {"mesh", 0}, {"rotation", {0, 0, s, s}}, {"scale", {2, 2, 2}}});
  // glTF writes matrices column by column, so the move (0, 5, 0) stands in the last four numbers
  // and not at the end of each row.
  gltf.Node({{"name", "arm"},
             {"mesh", 0},
             {"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1}}});
  Model model = Read(gltf.WriteGlb(folder.Path(), "arms"));

  ASSERT_EQ(1u, model.meshes.size()) << "two nodes of one mesh share it";
  ASSERT_EQ(2u, model.instances.size());
  for (const ModelInstance& instance : model.instances) {
    EXPECT_EQ("arm", instance.name);
    EXPECT_EQ(0, instance.mesh);
  }
  // (1, 0, 0) scaled to (2, 0, 0), turned to (0, 2, 0), moved to (10, 2, 0); on the right arm
  // moved to (1, 5, 0), then (11, 5, 0).
  ExpectNear(Point3(10, 2, 0), model.instances[0].toModel.Point(Point3(1, 0, 0)), "left arm");
  ExpectNear(Point3(11, 5, 0), model.instances[1].toModel.Point(Point3(1, 0, 0)), "right arm");
  // A direction takes the scale and the turn but not the move: (0, 1, 0) becomes (0, 2, 0), then
  // (-2, 0, 0), and the root's 10 along x is not added.
  ExpectNear(Point3(-2, 0, 0), model.instances[0].toModel.Direction(Point3(0, 1, 0)), "left arm");
}

TEST(ModelReader, ReadsIndicesOfEveryComponentTypeAndEveryLayout) {
  const std::vector<uint32_t> indices = {0, 1, 2, 2, 1, 3};
  // Not every pairing is tried: the three index types go through a plain glTF file, and the
  // embedded and GLB layouts take one type each.
  struct Case {
    int componentType;
    const char* layout;
  } cases[] = {{5121, "gltf"}, {5123, "gltf"}, {5125, "gltf"}, {5123, "embedded"}, {5121, "glb"}};
  for (const Case& c : cases) {
    TempFolder folder;
    GltfFixture gltf;
    gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, 3);
    gltf.Indices(indices, c.componentType);
    // The normals are there so that vertices stay shared; without them the mesh would be shaded
    // flat, with corners of its own for each triangle, and neither the indices nor the count of 4
    // would hold. Their values do not matter here. They become accessor 2, after the positions and
    // the indices.
    gltf.Mesh("m", {{"POSITION", 0}, {"NORMAL", gltf.Floats(std::vector<float>(12, 0), 3)}}, 1);
    gltf.Node({{"mesh", 0}});
    std::string layout = c.layout;
    std::string path = layout == "glb"        ? gltf.WriteGlb(folder.Path(), "m")
                       : layout == "embedded" ? gltf.WriteEmbedded(folder.Path(), "m")
                                              : gltf.WriteGltf(folder.Path(), "m");
    Model model = Read(path);
    ASSERT_EQ(1u, model.meshes.size()) << c.componentType << " " << layout;
    EXPECT_EQ(indices, model.meshes[0].indices) << c.componentType << " " << layout;
    EXPECT_EQ(4u, model.meshes[0].positions.size()) << "indexed vertices are kept shared";
  }
}

TEST(ModelReader, GltfStripsAndFansBecomeTrianglesInTheirCornerOrder) {
  // For vertices 0 to 3 a strip gives (0 1 2) and (1 3 2): the second triangle has its last two
  // corners swapped, or it would face the other way. A fan gives (1 2 0) and (2 3 0), with the
  // shared vertex last.
  struct Case {
    int mode;
    std::vector<uint32_t> triangles;
  } cases[] = {{5, {0, 1, 2, 1, 3, 2}}, {6, {1, 2, 0, 2, 3, 0}}};
  for (const Case& c : cases) {
    TempFolder folder;
    GltfFixture gltf;
    gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, 3);
    // Normals are given so that the vertices are not split, which would renumber the indices under
    // test.
    gltf.Mesh("m", {{"POSITION", 0}, {"NORMAL", gltf.Floats(std::vector<float>(12, 1), 3)}});
    gltf.document["meshes"][0]["primitives"][0]["mode"] = c.mode;
    gltf.Node({{"mesh", 0}});
    Model model = Read(gltf.WriteGltf(folder.Path(), "m"));
    ASSERT_EQ(1u, model.meshes.size()) << c.mode;
    EXPECT_EQ(c.triangles, model.meshes[0].indices) << "mode " << c.mode;
  }
}

TEST(ModelReader, GltfWithoutNormalsIsShadedFlat) {
  TempFolder folder;
  GltfFixture gltf;
  // Two triangles folded along x = 1: one flat on the floor, one standing up.
  gltf.Floats({0, 0, 0, 1, 0, 1, 1, 0, -1, 1, 1, 0}, 3);
  // The order of the corners decides which way each normal points. For 0 1 2 the edges (1, 0, 1)
  // and (1, 0, -1) have the cross product (0, 2, 0), so up; for 1 2 3 the edges (0, 0, -2) and (0,
  // 1, -1) give (2, 0, 0), so along +x.
  gltf.Indices({0, 1, 2, 1, 2, 3}, 5123);
  gltf.Mesh("fold", {{"POSITION", 0}}, 1);
  gltf.Node({{"mesh", 0}});
  Model model = Read(gltf.WriteGltf(folder.Path(), "fold"));
  ASSERT_EQ(1u, model.meshes.size());
  const TriangleMesh& mesh = model.meshes[0];
  ASSERT_EQ(6u, mesh.positions.size()) << "each flat triangle has corners of its own";
  ASSERT_EQ(6u, mesh.normals.size());
  for (int v = 0; v < 3; ++v) ExpectNear(Point3(0, 1, 0), mesh.normals[v], "floor");
  for (int v = 3; v < 6; ++v) ExpectNear(Point3(1, 0, 0), mesh.normals[v], "wall");
  // The last corner is still vertex 3 of the file, so splitting kept the corners in order.
  EXPECT_EQ(Point3(1, 1, 0), mesh.positions[mesh.indices[5]]);
}

TEST(ModelReader, GltfMaterialsNameTheirPicturesBesideTheFileOrEmbedded) {
  TempFolder folder;
  CreateDirectoryA(JoinPath(folder.Path(), "pictures").c_str(), nullptr);
  WriteText(JoinPath(folder.Path(), "pictures/rust paint.png"), "not read, only found");
  GltfFixture gltf;
  gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "embedded bytes";
  int pictureView = gltf.View(png.data(), png.size());
  std::vector<unsigned char> jpeg = {0xff, 0xd8, 0xff, 0xe0, 1, 2, 3};
  // Three ways to hold a picture: a file beside the model, a buffer view and a data URI. The %20
  // in the first has to be decoded to a space before the file can be found.
  gltf.document["images"] = {
      {{"uri", "pictures/rust%20paint.png"}},
      {{"bufferView", pictureView}, {"mimeType", "image/png"}},
      {{"uri", "data:image/jpeg;base64," + GltfFixture::Base64(jpeg)}}};
  gltf.document["textures"] = {{{"source", 0}}, {{"source", 1}}, {{"source", 2}}};
  auto material = [](const char* name, int texture) {
    return json{{"name", name},
                {"pbrMetallicRoughness",
                 {{"baseColorFactor", {0.5, 0.25, 1, 0.75}}, {"baseColorTexture", {{"index", texture}}}}}};
  };
  // Materials 1 and 3 share texture 1, to show that an embedded picture is kept once. The last has
  // neither name nor colour nor texture, so it gets the defaults.
  gltf.document["materials"] = {material("rust_paint", 0), material("decal", 1),
                                material("label", 2), material("second decal", 1),
                                json{{"pbrMetallicRoughness", json::object()}}};
  // The five meshes share one position accessor and differ in their material. The -1 stands where
  // the index accessor would, as these meshes have none.
  for (int m = 0; m < 5; ++m) gltf.Mesh("m", {{"POSITION", 0}}, -1, m);
  for (int m = 0; m < 5; ++m) gltf.Node({{"mesh", m}});
  gltf.document["scenes"][0]["nodes"] = {0, 1, 2, 3, 4};
  Model model = Read(gltf.WriteGlb(folder.Path(), "crate"));

  ASSERT_EQ(5u, model.materials.size());
  EXPECT_EQ("rust_paint", model.materials[0].name);
  EXPECT_EQ(AColor(0.5f, 0.25f, 1, 0.75f), model.materials[0].baseColour);
  EXPECT_EQ("pictures/rust paint.png", model.materials[0].baseColourTexture);
  // The number in the name is the image's place in the glTF file, not in model.pictures: image 0
  // is a file of its own, so image 1 is the first entry there.
  EXPECT_EQ("crate.glb#/images/1", model.materials[1].baseColourTexture);
  EXPECT_EQ("crate.glb#/images/2", model.materials[2].baseColourTexture);
  EXPECT_EQ("crate.glb#/images/1", model.materials[3].baseColourTexture) << "one picture, one name";
  // A material without a name is called after its index.
  EXPECT_EQ("material 4", model.materials[4].name);
  EXPECT_EQ(AColor(1, 1, 1, 1), model.materials[4].baseColour);
  EXPECT_EQ("", model.materials[4].baseColourTexture);

  ASSERT_EQ(2u, model.pictures.size()) << "each embedded picture once";
  EXPECT_EQ("crate.glb#/images/1", model.pictures[0].name);
  EXPECT_EQ("image/png", model.pictures[0].mimeType);
  // The bytes come through as they were stored, with no decoding of the picture; those of the data
  // URI below are compared after their base64 is undone.
  EXPECT_EQ(std::vector<unsigned char>(png.begin(), png.end()), model.pictures[0].bytes);
  EXPECT_EQ("crate.glb#/images/2", model.pictures[1].name);
  EXPECT_EQ("image/jpeg", model.pictures[1].mimeType);
  EXPECT_EQ(jpeg, model.pictures[1].bytes);
  for (int m = 0; m < 5; ++m) EXPECT_EQ(m, model.meshes[m].material);
}

TEST(ModelReader, GltfFeaturesNotDrawnArePassedOverWithOneLineEach) {
  TempFolder folder;
  GltfFixture gltf;
  gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  gltf.Mesh("m", {{"POSITION", 0}});
  json points = {{"attributes", {{"POSITION", 0}}}, {"mode", 0}};
  json lines = {{"attributes", {{"POSITION", 0}}}, {"mode", 1}};
  // Primitive 0 has no mode and so is triangles, glTF's default. The two added here have modes 0
  // and 1 and are counted together in one warning.
  gltf.document["meshes"][0]["primitives"].push_back(points);
  gltf.document["meshes"][0]["primitives"].push_back(lines);
  gltf.document["meshes"][0]["primitives"][0]["targets"] = {{{"POSITION", 0}}};
  // The node that carries the skin and the camera also places the mesh, so passing these over must
  // not lose the mesh.
  gltf.Node({{"mesh", 0}, {"skin", 0}, {"camera", 0}});
  gltf.document["skins"] = {{{"joints", {0}}}};
  gltf.document["cameras"] = {{{"type", "perspective"}, {"perspective", {{"yfov", 1}, {"znear", 0.1}}}}};
  // The array is spelled out because nlohmann::json guesses from the shape of nested braces
  // whether an object or an array is meant.
  gltf.document["animations"] = json::array({json{{"channels", json::array()}, {"samplers", json::array()}}});
  gltf.document["extensionsUsed"] = {"KHR_lights_punctual", "KHR_materials_clearcoat"};
  Model model = Read(gltf.WriteGltf(folder.Path(), "m"));

  EXPECT_EQ(1u, model.meshes.size()) << "the triangles are read";
  // The whole list is compared, so the order of the warnings and the wording of each are fixed
  // here as well.
  std::vector<std::string> expected = {"lights (KHR_lights_punctual) passed over",
                                       "extension KHR_materials_clearcoat passed over",
                                       "skins passed over (1)",
                                       "cameras passed over (1)",
                                       "animations passed over (1)",
                                       "morph targets passed over",
                                       "points and lines passed over (2 primitives)"};
  EXPECT_EQ(expected, model.warnings);
}

TEST(ModelReader, GltfQuantizedAttributesAreNormalised) {
  TempFolder folder;
  GltfFixture gltf;
  gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  const unsigned char uvBytes[] = {0, 0, 255, 0, 0, 255, 0, 0};
  // Six of the eight bytes are used, a pair for each of the three vertices.
  int view = gltf.View(uvBytes, 6);
  // Added by hand because these UVs are bytes and not floats. As the accessor is normalized, 255
  // has to read as 1; taken as a plain number it would be 255.
  gltf.document["accessors"].push_back({{"bufferView", view}, {"componentType", 5121},
                                        {"normalized", true}, {"count", 3}, {"type", "VEC2"}});
  gltf.Mesh("m", {{"POSITION", 0}, {"TEXCOORD_0", 1}});
  gltf.Node({{"mesh", 0}});
  gltf.document["extensionsUsed"] = {"KHR_mesh_quantization"};
  // A reader has to refuse a file that requires an extension it does not know, so a read that
  // succeeds, with no warning, shows that this one is supported.
  gltf.document["extensionsRequired"] = {"KHR_mesh_quantization"};
  Model model = Read(gltf.WriteGltf(folder.Path(), "m"));
  ASSERT_EQ(1u, model.meshes.size());
  // Flat, so corners are their own: glTF (1, 0) is the maps' (1, 1), glTF (0, 1) is (0, 0).
  EXPECT_EQ(std::vector<float>({0, 1, 1, 1, 0, 0}), model.meshes[0].uvs);
  EXPECT_TRUE(model.warnings.empty());
}

// A sparse accessor is its base (or zeros) with its substitutes put in.
TEST(ModelReader, SparseAccessorsSubstituteTheirElements) {
  for (bool withBase : {true, false}) {
    TempFolder folder;
    GltfFixture gltf;
    gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
    const uint16_t indices[] = {2};
    const float values[] = {5, 6, 7};
    int indexView = gltf.View(indices, sizeof indices);
    int valueView = gltf.View(values, sizeof values);
    // This reference points into the accessors array, and the next Floats call adds to that array
    // and may move it. Finish with the reference before the Mesh line below.
    json& accessor = gltf.document["accessors"][0];
    accessor["sparse"] = {{"count", 1},
                          {"indices", {{"bufferView", indexView}, {"componentType", 5123}}},
                          {"values", {{"bufferView", valueView}}}};
    // Without a buffer view the accessor starts out as zeros, and the sparse values go on top.
    if (!withBase) accessor.erase("bufferView");
    gltf.Mesh("m", {{"POSITION", 0}, {"NORMAL", gltf.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, 3)}});
    gltf.Node({{"mesh", 0}});
    Model model = Read(gltf.WriteGltf(folder.Path(), "m"));
    ASSERT_EQ(1u, model.meshes.size()) << withBase;
    // Element 2 is substituted in both cases. Vertex 1 tells them apart: its x is 1 from the base
    // and 0 from zeros.
    std::vector<Point3> expected = {{0, 0, 0}, {withBase ? 1.0f : 0.0f, 0, 0}, {5, 6, 7}};
    EXPECT_EQ(expected, model.meshes[0].positions) << (withBase ? "on its base" : "on zeros");
  }
}

TEST(ModelReader, ObjGroupsAndMaterialsMakeOneMeshEachWithTheirColours) {
  TempFolder folder;
  WriteText(JoinPath(folder.Path(), "crate.mtl"),
            "newmtl wood\nKd 0.5 0.25 0.125\nmap_Kd textures/wood.png\n"
            "newmtl metal\nKd 0.1 0.2 0.3\nd 0.5\n");
  CreateDirectoryA(JoinPath(folder.Path(), "textures").c_str(), nullptr);
  WriteText(JoinPath(folder.Path(), "textures/wood.png"), "found, not read");
  std::string path = JoinPath(folder.Path(), "crate.obj");
  WriteText(path,
            "mtllib crate.mtl\n"
            "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
            "g lid\nusemtl wood\nf 1 2 3 4\nusemtl metal\nf 1 2 5\n"
            "o handle\nusemtl metal\nf 2 3 5\n"
            "g lid\nusemtl wood\nf 3 4 5\n"
            "l 1 2\n");
  Model model = Read(path);

  ASSERT_EQ(2u, model.materials.size());
  EXPECT_EQ("wood", model.materials[0].name);
  EXPECT_EQ(AColor(0.5f, 0.25f, 0.125f, 1), model.materials[0].baseColour);
  EXPECT_EQ("textures/wood.png", model.materials[0].baseColourTexture);
  // The d statement becomes the colour's alpha; wood has none and so stays at 1.
  EXPECT_EQ(AColor(0.1f, 0.2f, 0.3f, 0.5f), model.materials[1].baseColour);
  // A mesh is made for each pair of group and material, in the order they first appear. The quad
  // gives lid in wood 2 triangles, and the later return to lid and wood adds its 1 to that same
  // mesh, which makes 3. Metal is used in two groups and so gives two meshes.
  struct Expected {
    const char* name;
    int material;
    size_t triangles;
  } expected[] = {{"lid", 0, 3}, {"lid", 1, 1}, {"handle", 1, 1}};
  ASSERT_EQ(3u, model.meshes.size());
  ASSERT_EQ(3u, model.instances.size());
  for (size_t m = 0; m < 3; ++m) {
    EXPECT_EQ(expected[m].name, model.meshes[m].name) << m;
    EXPECT_EQ(expected[m].material, model.meshes[m].material) << m;
    EXPECT_EQ(expected[m].triangles, model.meshes[m].TriangleCount()) << m;
    EXPECT_EQ(expected[m].name, model.instances[m].name) << m;
    EXPECT_EQ(int(m), model.instances[m].mesh);
  }
  // The quad fanned from its first corner: (1 2 3) and (1 3 4).
  EXPECT_EQ(std::vector<uint32_t>({0, 1, 2, 0, 2, 3}),
            std::vector<uint32_t>(model.meshes[0].indices.begin(), model.meshes[0].indices.begin() + 6));
  // The single l statement is counted and reported, and adds no mesh.
  EXPECT_EQ(std::vector<std::string>({"points and lines passed over (1 statements)"}),
            model.warnings);
}

// A unit cube of 8 positions and 6 quads, with its normals given, smoothed or flat.
std::string Cube(const std::string& shading) {
  std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
  // Each face lists its corners so that it faces outward: 1 4 3 2 has the edges (0, 1, 0) and (1,
  // 1, 0), whose cross product points along -z. The flat and smooth cases make their normals from
  // this order.
  const char* faces[] = {"1 4 3 2", "5 6 7 8", "1 2 6 5", "2 3 7 6", "3 4 8 7", "4 1 5 8"};
  if (shading == "normals") {
    // The normals stand in the same order as the faces, so face f takes normal f + 1.
    text += "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n";
    for (int f = 0; f < 6; ++f) {
      std::string face = "f";
      // Each character that is not a space is a whole index, which works because the cube has
      // fewer than ten positions. The first face becomes "f 1//1 4//1 3//1 2//1".
      for (char c : std::string(faces[f]))
        if (c != ' ') face += std::string(" ") + c + "//" + std::to_string(f + 1);
      text += face + "\n";
    }
    return text;
  }
  // Any word other than "normals" and "smooth" gives a flat cube.
  text += shading == "smooth" ? "s 1\n" : "s off\n";
  for (const char* face : faces) text += std::string("f ") + face + "\n";
  return text;
}

TEST(ModelReader, ObjVerticesAreWeldedByTripleAndNormalsMadeBySmoothingGroup) {
  // With a normal for each face every corner is split three ways, 6 faces x 4 corners = 24
  // vertices; smoothed, the 8 positions stay whole. Each of the 6 quads makes two triangles, 12 in
  // all.
  struct Case {
    const char* shading;
    size_t vertices;
  } cases[] = {{"normals", 24}, {"smooth", 8}, {"flat", 24}};
  for (const Case& c : cases) {
    TempFolder folder;
    std::string path = JoinPath(folder.Path(), "cube.obj");
    WriteText(path, Cube(c.shading));
    Model model = Read(path);
    ASSERT_EQ(1u, model.meshes.size()) << c.shading;
    const TriangleMesh& mesh = model.meshes[0];
    EXPECT_EQ(12u, mesh.TriangleCount()) << c.shading;
    EXPECT_EQ(c.vertices, mesh.positions.size()) << c.shading;
    EXPECT_TRUE(mesh.uvs.empty()) << c.shading;
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
      const Point3& p = mesh.positions[v];
      const Point3& n = mesh.normals[v];
      EXPECT_NEAR(1, n.Length(), 1e-5) << c.shading;
      // Outward, from the cube's centre through the vertex: along one axis on a face (given or
      // flat), along the diagonal when smoothed over the three faces round a corner.
      Point3 out = p - Point3(0.5f, 0.5f, 0.5f);
      if (std::string(c.shading) == "smooth") {
        // This also checks how the faces are weighted. With quads fanned from their first corner,
        // corner 1 lies in two triangles of two faces but in one of the third, so adding up equal
        // normals triangle by triangle would pull the result off the diagonal.
        ExpectNear(out / out.Length(), n, "smoothed corner");
      } else {
        // Each part of `out` is 0.5 or -0.5, so a face's outward normal gives 0.5 and an inward
        // one -0.5. The next check sees to the axis: the parts of a unit vector add up to 1 only
        // when a single one is not zero.
        EXPECT_NEAR(0.5, DotProd(out, n), 1e-5) << c.shading << ": a face's normal";
        EXPECT_NEAR(1, std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1e-5) << c.shading;
      }
    }
  }
}

TEST(ModelReader, ObjSharedTriplesAreOneVertexAndUVsKeepTheirSeams) {
  TempFolder folder;
  std::string path = JoinPath(folder.Path(), "seam.obj");
  // Two triangles share positions 2 and 3; position 2 has a UV seam between them.
  WriteText(path,
            "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 0.5 0.5\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 3/3/1 2/4/1 4/2/1\n");
  Model model = Read(path);
  ASSERT_EQ(1u, model.meshes.size());
  const TriangleMesh& mesh = model.meshes[0];
  EXPECT_EQ(5u, mesh.positions.size()) << "(3/3/1) shared, (2/2/1) and (2/4/1) apart";
  // Vertices are numbered in the order their triples first appear. The second face finds 3/3/1
  // already there as vertex 2, then adds 2/4/1 as 3 and 4/2/1 as 4.
  EXPECT_EQ(std::vector<uint32_t>({0, 1, 2, 2, 3, 4}), mesh.indices);
  // The v values are as the file has them: OBJ already counts from the bottom, so nothing is
  // turned over. Vertices 1 and 4 share the UV (1, 0) but differ in position, so they stay apart.
  EXPECT_EQ(std::vector<float>({0, 0, 1, 0, 0, 1, 0.5f, 0.5f, 1, 0}), mesh.uvs);
}

// tools/make-icosphere's sphere, made by the build: each format gives one closed, welded mesh,
// and the same triangles with the same UVs.
TEST(ModelReader, TheGeneratedIcosphereIsClosedAndAlikeInEveryFormat) {
  std::vector<Model> models;
  for (const char* name : {"icosphere.gltf", "icosphere.glb", "icosphere.obj"})
    models.push_back(Read(JoinPath(ORVANTI_TEST_MODELS, name)));
  for (const Model& model : models) {
    ASSERT_EQ(1u, model.meshes.size()) << model.file;
    const TriangleMesh& mesh = model.meshes[0];
    // An icosahedron has 20 faces, and splitting each into four twice gives 20 x 16 = 320.
    EXPECT_EQ(320u, mesh.TriangleCount()) << model.file;
    // With at(), a mesh without a material ends in an exception, as -1 becomes a huge index, and
    // not in a read outside the vector.
    EXPECT_EQ("paint", model.materials.at(mesh.material).name) << model.file;
    // Closed: every edge between two positions is shared by exactly two triangles, in opposite
    // directions.
    std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> edges;
    // Edges are keyed by position and not by vertex index, because a UV seam gives one place
    // several vertices and would look like a gap. The floats are compared exactly, so the copies
    // along a seam must have equal coordinates.
    auto key = [](const Point3& p) { return std::array<float, 3>{p.x, p.y, p.z}; };
    for (size_t t = 0; t < mesh.TriangleCount(); ++t)
      for (int k = 0; k < 3; ++k)
        ++edges[{key(mesh.positions[mesh.indices[3 * t + k]]),
                 key(mesh.positions[mesh.indices[3 * t + (k + 1) % 3]])}];
    // The map holds directed edges. A count of 2 would mean a doubled triangle or a neighbour
    // facing the wrong way, and a missing reverse edge would mean a hole.
    for (const auto& [edge, count] : edges) {
      EXPECT_EQ(1, count) << model.file;
      EXPECT_EQ(1, edges.count({edge.second, edge.first})) << model.file << ": an open edge";
    }
  }
  const TriangleMesh& gltf = models[0].meshes[0];
  for (const Model& model : models) {
    const TriangleMesh& mesh = model.meshes[0];
    ASSERT_EQ(gltf.indices.size(), mesh.indices.size());
    // Compared corner by corner, since each format may number its vertices in its own way. The
    // triangles, and the corners within them, still have to come in the same order.
    for (size_t c = 0; c < mesh.indices.size(); ++c) {
      uint32_t a = gltf.indices[c], b = mesh.indices[c];
      ExpectNear(gltf.positions[a], mesh.positions[b], model.file);
      ExpectNear(gltf.normals[a], mesh.normals[b], model.file);
      EXPECT_NEAR(gltf.uvs[2 * a], mesh.uvs[2 * b], 1e-6) << model.file << " corner " << c;
      EXPECT_NEAR(gltf.uvs[2 * a + 1], mesh.uvs[2 * b + 1], 1e-6) << model.file << " corner " << c;
    }
  }
  // The north pole region is the picture's top: v near 1 where y is near the radius.
  for (size_t v = 0; v < gltf.positions.size(); ++v) {
    // Formats that agree could still all be upside down, so this fixes which way v runs. The glTF
    // model is enough, as the others were just matched to it.
    if (gltf.positions[v].y > 0.99f) {
      EXPECT_GT(gltf.uvs[2 * v + 1], 0.9f) << "vertex " << v;
    }
  }
}

}  // namespace
