// Mesh shapes in scene files: a model placed by translate, rotate (Rz·Ry·Rx) and scale above its
// own nodes, kept through a save in either format (a binary file that holds one says version
// 3), and a model that is missing, damaged or misnamed refused with the object and its fault.
#include "scene_models.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include <stb_image_write.h>

#include "host/assets/gltf_fixture.h"
#include "bitmap_manager.h"
#include "host_paths.h"
#include "json_params.h"
#include "model_placement.h"
#include "mtl.h"
#include "param_block.h"
#include "plugin_classes.h"
#include "renderer.h"
#include "scene.h"
#include "scene_file.h"
#include "temp_folder.h"
#include "test_files.h"
#include "texmap.h"

namespace {

// A model of one triangle placed by a node "arm" under a node moved 10 along x.
void WriteArm(const std::string& path) {
  GltfFixture gltf;
  gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  gltf.Mesh("arm", {{"POSITION", 0}});
  gltf.Node({{"name", "root"}, {"translation", {10, 0, 0}}, {"children", {1}}});
  gltf.Node({{"name", "arm"}, {"mesh", 0}});
  GltfFixture::Write(path, gltf.Glb());
}

struct Read {
  bool ok;
  Failure failure;
};

Read ReadScene(const std::string& path, Scene* scene) {
  std::vector<MissingClass> missing;
  Read read;
  read.ok = SceneFile().Read(path, PluginClasses::Get().all, scene, &missing, SceneUse::kRead,
                             &read.failure);
  if (read.ok) scene->Update(0);
  return read;
}

void ExpectNear(const Point3& expected, const Point3& actual, const std::string& what) {
  EXPECT_NEAR(expected.x, actual.x, 1e-4) << what;
  EXPECT_NEAR(expected.y, actual.y, 1e-4) << what;
  EXPECT_NEAR(expected.z, actual.z, 1e-4) << what;
}

TEST(SceneModels, TranslateRotateAndScaleComposeAboveTheFilesNodes) {
  struct Case {
    const char* placement;
    Point3 from, to;  // a point of the mesh and where the world has it
  } cases[] = {
      // The node's move alone: (0, 1, 0) to (10, 1, 0).
      {"", Point3(0, 1, 0), Point3(10, 1, 0)},
      // S first, R, then T: (0, 1, 0) -> (10, 1, 0) -> (20, 2, 0) -> x 90: (20, 0, 2) -> +T.
      {R"(, "translate": [1, 2, 3], "rotate": [90, 0, 0], "scale": [2, 2, 2])", Point3(0, 1, 0),
       Point3(21, 2, 5)},
      // Rz·Ry·Rx: x first. (0, 1, 0) -> (10, 1, 0) -> x 90: (10, 0, 1) -> y 90: (1, 0, -10).
      {R"(, "rotate": [90, 90, 0])", Point3(0, 1, 0), Point3(1, 0, -10)},
      // z last: (0, 0, 0) -> (10, 0, 0) -> y 90: (0, 0, -10) -> z 90: unchanged.
      {R"(, "rotate": [0, 90, 90])", Point3(0, 0, 0), Point3(0, 0, -10)},
  };
  TempFolder folder;
  CreateDirectoryA(JoinPath(folder.Path(), "models").c_str(), nullptr);
  WriteArm(JoinPath(folder.Path(), "models/arm.glb"));
  for (const Case& c : cases) {
    std::string path = JoinPath(folder.Path(), "scene.json");
    WriteFile(path, std::string(R"({"objects": [{"shape": "mesh", "name": "robot", "file": "models/arm.glb")") +
                        c.placement + "}]}");
    Scene scene;
    Read read = ReadScene(path, &scene);
    ASSERT_TRUE(read.ok) << read.failure.message;
    ASSERT_EQ(1u, scene.models.size()) << c.placement;
    EXPECT_TRUE(scene.shapes.empty()) << "a mesh is no plane, sphere or box";
    const ModelPlacement& placement = *scene.models[0];
    ASSERT_TRUE(placement.model);
    EXPECT_EQ("robot", placement.name);
    ASSERT_EQ(1u, placement.model->instances.size());
    const ModelInstance& arm = placement.model->instances[0];
    EXPECT_EQ("arm", arm.name);
    ExpectNear(c.to, (placement.toWorld * arm.toModel).Point(c.from), c.placement);
  }
}

// A mesh's transform takes keys: placed anew for a frame in which it moved, the same placement
// for a frame in which it did not, and a mesh that does not move keeps its placement throughout.
TEST(SceneModels, AMovingMeshIsPlacedAnewOnlyWhenItMoves) {
  TempFolder folder;
  WriteArm(JoinPath(folder.Path(), "arm.glb"));
  std::string path = JoinPath(folder.Path(), "scene.json");
  WriteFile(path, R"({"frames": {"start": 0, "end": 6}, "objects": [
    {"shape": "mesh", "name": "moving", "file": "arm.glb",
     "translate": {"keys": [[0, [0, 0, 0]], [4, [4, 0, 0]]]}},
    {"shape": "mesh", "name": "still", "file": "arm.glb", "rotate": [0, 90, 0]}]})");
  Scene scene;
  Read read = ReadScene(path, &scene);
  ASSERT_TRUE(read.ok) << read.failure.message;
  struct Frame {
    int frame;
    float x;  // where the moving arm's origin is
  } frames[] = {{0, 0}, {2, 2}, {2, 2}, {4, 4}, {6, 4}, {1, 1}};
  std::shared_ptr<const ModelPlacement> moving, still;
  float lastX = -1;
  for (const Frame& f : frames) {
    scene.Update(FrameTime(f.frame));
    ASSERT_EQ(2u, scene.models.size());
    const auto& now = scene.models[0];
    ExpectNear(Point3(f.x, 0, 0), now->toWorld.Point(Point3(0, 0, 0)), "frame " + std::to_string(f.frame));
    if (moving) {
      EXPECT_EQ(f.x == lastX, now == moving) << "frame " << f.frame << ": placed anew only if moved";
    }
    moving = now;
    lastX = f.x;
    ExpectNear(Point3(0, 0, -1), scene.models[1]->toWorld.Point(Point3(1, 0, 0)), "still");
    if (still) {
      EXPECT_EQ(still, scene.models[1]) << "frame " << f.frame << ": the still mesh keeps its placement";
    }
    still = scene.models[1];
  }
}

TEST(SceneModels, AMeshIsKeptThroughASaveInEitherFormat) {
  TempFolder folder;
  CreateDirectoryA(JoinPath(folder.Path(), "models").c_str(), nullptr);
  WriteArm(JoinPath(folder.Path(), "models/arm.glb"));
  std::string source = JoinPath(folder.Path(), "scene.json");
  WriteFile(source, R"({"objects": [{"shape": "sphere"},
    {"shape": "mesh", "name": "robot", "file": "models/arm.glb", "translate": [0, 0, 5]}]})");
  std::vector<MissingClass> missing;
  Failure failure;
  Scene scene;
  SceneFile file;
  ASSERT_TRUE(file.Read(source, PluginClasses::Get().all, &scene, &missing, SceneUse::kWriteBack,
                        &failure))
      << failure.message;
  // Saved into another folder, so that the model's stored path is written anew.
  std::string elsewhere = JoinPath(folder.Path(), "saved");
  CreateDirectoryA(elsewhere.c_str(), nullptr);
  for (const char* name : {"copy.orv", "copy.json"}) {
    std::string saved = JoinPath(elsewhere, name);
    ASSERT_TRUE(file.Save(scene, saved, &failure)) << name << ": " << failure.message;
    std::string bytes = ReadBytes(saved);
    EXPECT_NE(std::string::npos, bytes.find("../models/arm.glb")) << name;
    if (std::string(name) == "copy.orv") {
      ASSERT_GE(bytes.size(), 12u);
      EXPECT_EQ(3, bytes[8]) << "a binary file that holds a mesh is of version 3";
    }
    Scene again;
    Read read = ReadScene(saved, &again);
    ASSERT_TRUE(read.ok) << name << ": " << read.failure.message;
    ASSERT_EQ(1u, again.models.size()) << name;
    EXPECT_EQ(1u, again.shapes.size()) << name;
    EXPECT_EQ("robot", again.models[0]->name) << name;
    ExpectNear(Point3(10, 0, 5), again.models[0]->toWorld.Point(Point3(10, 0, 0)), name);
  }

  // A binary scene whose model is gone names its shape and the model.
  ASSERT_TRUE(DeleteFileA(JoinPath(folder.Path(), "models/arm.glb").c_str()));
  Scene orphan;
  Read gone = ReadScene(JoinPath(elsewhere, "copy.orv"), &orphan);
  ASSERT_FALSE(gone.ok);
  EXPECT_EQ(int(ExitCode::kInputWrong), int(gone.failure.code));
  EXPECT_NE(std::string::npos, gone.failure.message.find("copy.orv: shape 1: ")) << gone.failure.message;
  EXPECT_NE(std::string::npos, gone.failure.message.find("arm.glb: not found")) << gone.failure.message;

  // A scene of no mesh stays version 2, which older hosts read.
  Scene plain;
  std::string sphere = JoinPath(folder.Path(), "sphere.json");
  WriteFile(sphere, R"({"objects": [{"shape": "sphere"}]})");
  SceneFile plainFile;
  ASSERT_TRUE(plainFile.Read(sphere, PluginClasses::Get().all, &plain, &missing, SceneUse::kRead,
                             &failure));
  std::string orv = JoinPath(folder.Path(), "sphere.orv");
  ASSERT_TRUE(plainFile.Save(plain, orv, &failure)) << failure.message;
  EXPECT_EQ(2, ReadBytes(orv)[8]);
}

// A quad facing +z over x and y from -1 to 1, of the material "paint": a base colour and a
// picture beside the model.
void WritePaintedQuad(const std::string& folder, const AColor& base) {
  GltfFixture gltf;
  gltf.Floats({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, 3);
  gltf.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3);
  gltf.Indices({0, 1, 2, 0, 2, 3}, 5121);
  gltf.document["images"] = {{{"uri", "white.png"}}};
  gltf.document["textures"] = {{{"source", 0}}};
  gltf.document["materials"] = {
      {{"name", "paint"},
       {"pbrMetallicRoughness",
        {{"baseColorFactor", {base.r, base.g, base.b, 1}}, {"baseColorTexture", {{"index", 0}}}}}}};
  gltf.Mesh("quad", {{"POSITION", 0}, {"NORMAL", 1}}, 2, 0);
  gltf.Node({{"name", "quad"}, {"mesh", 0}});
  GltfFixture::Write(JoinPath(folder, "quad.glb"), gltf.Glb());
  WriteFile(JoinPath(folder, "white.png"), ReadBytes(std::string(ORVANTI_EXAMPLES_DIR) + "/stripes.png"));
}

// An asset material that no scene material replaces is a Standard of its base colour and its
// picture; one that a scene material of its name replaces is that material.
TEST(SceneModels, AssetMaterialsBecomeStandardsUnlessTheSceneReplacesThem) {
  TempFolder folder;
  WritePaintedQuad(folder.Path(), AColor(0.25f, 0.5f, 0.75f, 1));
  const std::string view =
      R"("image": {"width": 8, "height": 8, "samples": 1}, "ambient": [1, 1, 1],
         "camera": {"position": [0, 0, 3], "target": [0, 0, 0]},
         "lights": [{"position": [0, 0, 3], "intensity": 0}],)";
  const std::string objects = R"("objects": [{"shape": "mesh", "file": "quad.glb"}])";
  std::string picture = JoinPath(folder.Path(), "white.png");
  std::string escaped;
  for (char ch : picture) escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
  struct Case {
    const char* name;
    std::string materials;
    bool replaced;
  } cases[] = {
      {"the asset's own", "", false},
      {"replaced by red", R"("materials": {"paint": {"class": "Standard", "params": {"diffuse": [1, 0, 0]}}},)",
       true},
      // What the asset's own should be: a Standard of the picture.
      {"replaced by the same picture",
       R"("textures": {"p": {"class": "Bitmap", "params": {"filename": ")" + escaped +
           R"("}}}, "materials": {"paint": {"class": "Standard", "params": {"diffuseMap": "p"}}},)",
       true},
  };
  std::vector<Image> frames;
  for (const Case& c : cases) {
    std::string path = JoinPath(folder.Path(), "scene.json");
    WriteFile(path, "{" + view + c.materials + objects + "}");
    Scene scene;
    Read read = ReadScene(path, &scene);
    ASSERT_TRUE(read.ok) << c.name << ": " << read.failure.message;
    ASSERT_EQ(1u, scene.models.size());
    ASSERT_EQ(1u, scene.models[0]->materials.size());
    Mtl* own = scene.models[0]->materials[0];
    if (c.replaced) {
      EXPECT_EQ(nullptr, own) << c.name << ": the scene's \"paint\" is used";
    } else {
      ASSERT_NE(nullptr, own);
      EXPECT_STREQ("paint", own->GetName().data());
      ParamHandle diffuse = FindParam(own, "diffuse");
      ASSERT_TRUE(diffuse.block);
      AColor colour;
      Interval valid = FOREVER;
      diffuse.block->GetValue(diffuse.def->id, 0, colour, valid);
      EXPECT_EQ(AColor(0.25f, 0.5f, 0.75f, 1), colour);
      ParamHandle map = FindParam(own, "diffuseMap");
      ASSERT_TRUE(map.block);
      Texmap* texture = map.block->GetTexmap(map.def->id);
      ASSERT_NE(nullptr, texture) << "its base colour picture";
      ParamHandle filename = FindParam(texture, "filename");
      ASSERT_TRUE(filename.block);
      EXPECT_EQ(picture, std::string(filename.block->GetStr(filename.def->id).data()));
      ParamHandle space = FindParam(texture, "colorspace");
      ASSERT_TRUE(space.block);
      EXPECT_STREQ("sRGB", ChoiceWord(*space.def, space.block->GetInt(space.def->id)))
          << "a model's base colour picture is sRGB";
    }
    RenderOptions options;
    options.threads = 1;
    frames.push_back(RenderFrame(scene, 0, options).beauty);
    EXPECT_EQ(1.0f, frames.back().At(4, 4).a) << c.name << ": the quad is in view";
  }
  AColor red = frames[1].At(4, 4);
  EXPECT_GT(red.r, 0.5f);
  EXPECT_LT(red.g + red.b, 0.1f);
  // The asset's own material renders as a scene Standard of its picture does, pixel by pixel.
  for (int y = 0; y < frames[0].height; ++y)
    for (int x = 0; x < frames[0].width; ++x)
      EXPECT_EQ(frames[2].At(x, y), frames[0].At(x, y)) << "pixel " << x << ", " << y;
  EXPECT_NE(frames[1].At(4, 4), frames[0].At(4, 4));
}

// A picture embedded in the model (a GLB buffer view, a data URI) is its material's Bitmap, read
// from the model file itself: each corner of a picture of four colours shows where glTF's UVs
// put it.
TEST(SceneModels, AnEmbeddedPictureIsShownFromTheModelFileItself) {
  // 2 x 2 pixels, rows from the top: red, green / blue, white.
  const unsigned char pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  std::string png;
  stbi_write_png_to_func(
      [](void* out, void* data, int size) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
      },
      &png, 2, 2, 3, pixels, 6);
  ASSERT_FALSE(png.empty());
  TempFolder folder;
  for (const char* layout : {"glb", "data URI"}) {
    GltfFixture gltf;
    gltf.Floats({-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0}, 3);
    gltf.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3);
    gltf.Floats({0, 0, 1, 0, 0, 1, 1, 1}, 2);  // glTF: (0, 0) is the picture's top-left
    gltf.Indices({2, 3, 1, 2, 1, 0}, 5121);
    if (std::string(layout) == "glb") {
      int view = gltf.View(png.data(), png.size());
      gltf.document["images"] = {{{"bufferView", view}, {"mimeType", "image/png"}}};
    } else {
      gltf.document["images"] = {
          {{"uri", "data:image/png;base64," +
                       GltfFixture::Base64(std::vector<unsigned char>(png.begin(), png.end()))}}};
    }
    gltf.document["textures"] = {{{"source", 0}}};
    gltf.document["materials"] = {
        {{"name", "label"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
    gltf.Mesh("quad", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}, 3, 0);
    gltf.Node({{"mesh", 0}});
    std::string model = std::string(layout) == "glb" ? gltf.WriteGlb(folder.Path(), "label")
                                                     : gltf.WriteEmbedded(folder.Path(), "label");
    std::string path = JoinPath(folder.Path(), "scene.json");
    WriteFile(path, R"({"image": {"width": 16, "height": 16, "samples": 1}, "ambient": [1, 1, 1],
      "camera": {"position": [0, 0, 2.2], "target": [0, 0, 0], "fov": 60},
      "lights": [{"position": [0, 0, 3], "intensity": 0}],
      "objects": [{"shape": "mesh", "file": ")" + FileNameOf(model) + R"("}]})");
    Scene scene;
    Read read = ReadScene(path, &scene);
    ASSERT_TRUE(read.ok) << layout << ": " << read.failure.message;
    RenderOptions options;
    options.threads = 1;
    Image beauty = RenderFrame(scene, 0, options).beauty;
    struct Corner {
      int x, y;
      AColor colour;
    } corners[] = {{4, 4, AColor(1, 0, 0, 1)},
                   {11, 4, AColor(0, 1, 0, 1)},
                   {4, 11, AColor(0, 0, 1, 1)},
                   {11, 11, AColor(1, 1, 1, 1)}};
    for (const Corner& c : corners) {
      AColor seen = beauty.At(c.x, c.y);
      for (int k = 0; k < 3; ++k) {
        float want = (&c.colour.r)[k], got = (&seen.r)[k];
        // The Bitmap filters bilinearly: a pixel off a texel's centre takes some of the next.
        EXPECT_TRUE(want > 0 ? got > 0.5f : got < 0.25f)
            << layout << ": pixel " << c.x << ", " << c.y << " channel " << k << " is " << got;
      }
    }
  }
  // The scenes are gone: so are their pictures' entries.
  const void* bytes = nullptr;
  size_t size = 0;
  EXPECT_FALSE(TheManager->FindMemoryFile(JoinPath(folder.Path(), "label.glb#/images/0").c_str(),
                                          &bytes, &size));
}

TEST(SceneModels, WhatAModelsReaderPassedOverIsSaidWithItsObject) {
  TempFolder folder;
  GltfFixture gltf;
  gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
  gltf.Mesh("m", {{"POSITION", 0}});
  gltf.document["meshes"][0]["primitives"].push_back({{"attributes", {{"POSITION", 0}}}, {"mode", 1}});
  gltf.Node({{"mesh", 0}});
  gltf.document["animations"] = {{{"channels", nlohmann::json::array()}, {"samplers", nlohmann::json::array()}}};
  GltfFixture::Write(JoinPath(folder.Path(), "moving.glb"), gltf.Glb());
  std::string path = JoinPath(folder.Path(), "scene.json");
  WriteFile(path, R"({"objects": [{"shape": "box"}, {"shape": "mesh", "file": "moving.glb"},
                                  {"shape": "mesh", "file": "moving.glb", "translate": [3, 0, 0]}]})");
  Scene scene;
  std::vector<MissingClass> missing;
  Failure failure;
  SceneFile file;
  ASSERT_TRUE(file.Read(path, PluginClasses::Get().all, &scene, &missing, SceneUse::kRead, &failure))
      << failure.message;
  std::string model = JoinPath(folder.Path(), "moving.glb");
  // Once a file, with the first object that names it.
  EXPECT_EQ(std::vector<std::string>(
                {path + ": /objects/1: " + model + ": animations passed over (1)",
                 path + ": /objects/1: " + model + ": points and lines passed over (1 primitives)"}),
            file.Warnings());
}

TEST(SceneModels, ModelsMissingDamagedOrMisplacedAreRefusedWithTheirObject) {
  TempFolder folder;
  WriteArm(JoinPath(folder.Path(), "arm.glb"));
  WriteFile(JoinPath(folder.Path(), "broken.gltf"), R"({"asset": {"version": "2.0"},
    "accessors": [{"componentType": 5126, "count": -3, "type": "VEC3"}]})");
  struct Case {
    const char* objects;
    ExitCode code;
    std::vector<std::string> expected;
  } cases[] = {
      {R"([{"shape": "mesh", "file": "gone.glb"}])", ExitCode::kInputWrong,
       {"scene.json: /objects/0: ", "gone.glb: not found"}},
      {R"([{"shape": "box"}, {"shape": "mesh", "file": "broken.gltf"}])", ExitCode::kInputWrong,
       {"scene.json: /objects/1: ", "broken.gltf: /accessors/0/count: -3 is not an integer"}},
      {R"([{"shape": "mesh"}])", ExitCode::kInputWrong,
       {"/objects/0: a mesh needs the \"file\" of its model"}},
      {R"([{"shape": "mesh", "file": "arm.glb", "center": [0, 1, 0]}])", ExitCode::kInputWrong,
       {"/objects/0", "center"}},
      {R"([{"shape": "plane", "file": "arm.glb"}])", ExitCode::kInputWrong,
       {"/objects/0/file: only a mesh takes a \"file\""}},
      {R"([{"shape": "mesh", "file": "arm.glb", "scale": "big"}])", ExitCode::kInputWrong,
       {"/objects/0/scale"}},
  };
  for (const Case& c : cases) {
    std::string path = JoinPath(folder.Path(), "scene.json");
    WriteFile(path, std::string(R"({"objects": )") + c.objects + "}");
    Scene scene;
    Read read = ReadScene(path, &scene);
    ASSERT_FALSE(read.ok) << c.objects;
    EXPECT_EQ(int(c.code), int(read.failure.code)) << c.objects << ": " << read.failure.message;
    for (const std::string& part : c.expected)
      EXPECT_NE(std::string::npos, read.failure.message.find(part))
          << c.objects << ": expected \"" << part << "\" in: " << read.failure.message;
  }
}

}  // namespace
