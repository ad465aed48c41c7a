// A picture on a model, rendered: a glTF quad and an OBJ quad, each with the UVs its format's
// convention gives an upright picture, show each corner of a picture of four colours where the
// tool that made the file showed it. The picture is a Bitmap of the scene material that takes
// the place of the models' material of the same name.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include "camera_rays.h"
#include "host/assets/gltf_fixture.h"
#include "host/temp_folder.h"
#include "host_paths.h"
#include "json_reader.h"
#include "model_placement.h"
#include "model_reader.h"
#include "pixel_on_plane.h"
#include "plugin_classes.h"
#include "renderer.h"
#include "scene.h"

namespace {

const ClassDirectory& Classes() { return PluginClasses::Get().all; }

// 2 x 2 pixels, rows from the top: red, green / blue, white.
void WritePicture(const std::string& path) {
  const unsigned char pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ASSERT_NE(0, stbi_write_png(path.c_str(), 2, 2, 3, pixels, 6)) << path;
}

// The unit quad standing in x and y at z = 0, its top-left corner (0, 1), and "paint" on it.
std::string WriteGltfQuad(const std::string& folder) {
  GltfFixture gltf;
  int positions = gltf.Floats({0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0}, 3);
  int normals = gltf.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3);
  int uvs = gltf.Floats({0, 0, 1, 0, 0, 1, 1, 1}, 2);  // glTF: (0, 0) is the picture's top-left
  int indices = gltf.Indices({2, 3, 1, 2, 1, 0}, 5125);
  gltf.document["materials"] = {{{"name", "paint"}}};
  gltf.Mesh("quad", {{"POSITION", positions}, {"NORMAL", normals}, {"TEXCOORD_0", uvs}}, indices, 0);
  gltf.Node({{"name", "quad"}, {"mesh", 0}});
  return gltf.WriteGlb(folder, "quad");
}

std::string WriteObjQuad(const std::string& folder) {
  GltfFixture::Write(JoinPath(folder, "quad.mtl"), "newmtl paint\nKd 1 1 1\n");
  std::string path = JoinPath(folder, "quad.obj");
  // OBJ: (0, 0) is the picture's bottom-left.
  GltfFixture::Write(path,
                     "mtllib quad.mtl\nv 0 1 0\nv 1 1 0\nv 0 0 0\nv 1 0 0\n"
                     "vt 0 1\nvt 1 1\nvt 0 0\nvt 1 0\nvn 0 0 1\nusemtl paint\n"
                     "f 3/3/1 4/4/1 2/2/1 1/1/1\n");
  return path;
}

TEST(ModelPictureTest, EachCornerOfThePictureIsWhereTheAuthoringConventionPutsIt) {
  TempFolder folder;
  std::string picture = JoinPath(folder.Path(), "corners.png");
  WritePicture(picture);
  nlohmann::json sceneText = {
      {"image", {{"width", 48}, {"height", 48}, {"samples", 1}}},
      {"ambient", {1, 1, 1}},
      {"camera", {{"position", {0.5, 0.5, 2.5}}, {"target", {0.5, 0.5, 0}}}},
      {"lights", {{{"position", {0.5, 0.5, 3}}, {"intensity", 0}}}},
      {"textures", {{"corners", {{"class", "Bitmap"}, {"params", {{"filename", picture}}}}}}},
      {"materials",
       {{"paint",
         {{"class", "Standard"},
          {"params", {{"diffuseMap", "corners"}, {"specularLevel", 0}}}}}}}};

  for (const std::string& path : {WriteGltfQuad(folder.Path()), WriteObjQuad(folder.Path())}) {
    Scene scene;
    Failure error;
    ASSERT_TRUE(LoadSceneText(sceneText.dump(), JoinPath(folder.Path(), "scene.json"), Classes(),
                              &scene, &error))
        << error.message;
    auto model = std::make_shared<Model>();
    Failure failure;
    ASSERT_TRUE(ReadModel(path, size_t(64) << 20, model.get(), &failure)) << failure.message;
    auto placement = std::make_shared<ModelPlacement>();
    placement->model = model;
    scene.models = {placement};
    scene.Update(0);
    RenderOptions options;
    options.threads = 1;
    RenderedFrame frame = RenderFrame(scene, 0, options);

    // The pixel whose ray meets the quad nearest each corner's quarter: it shows that corner's
    // colour as a viewer of the authoring tool saw it, upright.
    struct Corner {
      float x, y;
      AColor colour;
      const char* name;
    } corners[] = {{0.25f, 0.75f, AColor(1, 0, 0, 1), "top-left red"},
                   {0.75f, 0.75f, AColor(0, 1, 0, 1), "top-right green"},
                   {0.25f, 0.25f, AColor(0, 0, 1, 1), "bottom-left blue"},
                   {0.75f, 0.25f, AColor(1, 1, 1, 1), "bottom-right white"}};
    CameraRays rays(scene.camera, scene.width, scene.height);
    for (const Corner& corner : corners) {
      PixelOnPlane pixel = NearestPixel(rays, scene.width, scene.height, corner.x, corner.y);
      ASSERT_LT(pixel.distance, 0.05f) << path << ": the quad is in view";
      int bestX = pixel.x, bestY = pixel.y;
      AColor seen = frame.beauty.At(bestX, bestY);
      for (int c = 0; c < 3; ++c) {
        float want = (&corner.colour.r)[c], got = (&seen.r)[c];
        if (want > 0)
          EXPECT_GT(got, 0.5f) << path << ", " << corner.name << " at pixel " << bestX << ", "
                               << bestY << ": channel " << c;
        else
          EXPECT_LT(got, 0.1f) << path << ", " << corner.name << " at pixel " << bestX << ", "
                               << bestY << ": channel " << c;
      }
    }
  }
}

}  // namespace
