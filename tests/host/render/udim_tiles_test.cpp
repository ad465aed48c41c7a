// UDIM tiles rendered: a wall whose UVs run 0..2 in u and v (a Bitmap tiled twice over a plane)
// shows tiles 1001, 1002 and 1011 each over its square, and black where tile 1012 is missing,
// which the scene file lists once as a warning however many textures name the picture. A name
// with no tile there is refused as a missing picture is.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bitmap_manager.h"
#include "camera_rays.h"
#include "host/temp_folder.h"
#include "host_paths.h"
#include "pixel_on_plane.h"
#include "plugin_classes.h"
#include "renderer.h"
#include "scene.h"
#include "scene_file.h"

namespace {

// A flat grey tile of 4 by 4 texels.
void WriteTile(const std::string& path, int grey) {
  std::vector<unsigned char> pixels(16, static_cast<unsigned char>(grey));
  ASSERT_NE(0, stbi_write_png(path.c_str(), 4, 4, 1, pixels.data(), 4)) << path;
}

// The wall of UV 0..2 at the default tiling of 2.
nlohmann::json WallScene(const std::string& picture, int tiling = 2) {
  nlohmann::json bitmap = {{"class", "Bitmap"},
                           {"params", {{"filename", picture}, {"tiling", tiling}}}};
  return {{"image", {{"width", 40}, {"height", 40}, {"samples", 1}}},
          {"ambient", {1, 1, 1}},
          {"background", {0.5, 0.5, 1, 1}},
          {"camera", {{"position", {0, 0, 3}}, {"target", {0, 0, 0}}, {"fov", 45}}},
          {"lights", {{{"position", {0, 0, 3}}, {"intensity", 0}}}},
          {"textures", {{"mask", bitmap}, {"again", bitmap}}},
          {"materials",
           {{"wall",
             {{"class", "Standard"}, {"params", {{"diffuseMap", "mask"}, {"specularLevel", 0}}}}},
            {"other", {{"class", "Standard"}, {"params", {{"diffuseMap", "again"}}}}}}},
          {"objects",
           {{{"shape", "plane"},
             {"center", {0, 0, 0}},
             {"normal", {0, 0, 1}},
             {"size", {2, 2}},
             {"material", "wall"}}}}};
}

bool Write(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

TEST(UdimTilesTest, EachTileCoversItsSquareAndAMissingOneIsBlackAndListedOnce) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const struct { int tile, grey; } tiles[] = {{1001, 51}, {1002, 102}, {1011, 153}};
  for (const auto& t : tiles)
    WriteTile(JoinPath(folder.Path(), "mask." + std::to_string(t.tile) + ".png"), t.grey);
  std::string scenePath = JoinPath(folder.Path(), "wall.json");
  ASSERT_TRUE(Write(scenePath, WallScene("mask.<UDIM>.png").dump()));

  Scene scene;
  SceneFile file;
  std::vector<MissingClass> missing;
  Failure failure;
  ASSERT_TRUE(
      file.Read(scenePath, PluginClasses::Get().all, &scene, &missing, SceneUse::kRead, &failure))
      << failure.message;
  ASSERT_EQ(file.Warnings().size(), 1u) << "one line for the picture that two textures name";
  const std::string& warning = file.Warnings()[0];
  EXPECT_NE(warning.find("has no tile 1012 among its tiles 1001 to 1011"), std::string::npos)
      << warning;
  EXPECT_NE(warning.find("mask.<UDIM>.png"), std::string::npos) << warning;

  scene.Update(0);
  RenderOptions options;
  options.threads = 1;
  RenderedFrame frame = RenderFrame(scene, 0, options);
  // The pixel nearest the middle of each square of the wall, u along x and v along y from its
  // bottom-left corner (-1, -1).
  const struct {
    float u, v;
    float grey;
    const char* what;
  } squares[] = {{0.5f, 0.5f, 51 / 255.0f, "tile 1001"},
                 {1.5f, 0.5f, 102 / 255.0f, "tile 1002"},
                 {0.5f, 1.5f, 153 / 255.0f, "tile 1011"},
                 {1.5f, 1.5f, 0.0f, "missing tile 1012"}};
  CameraRays rays(scene.camera, scene.width, scene.height);
  for (const auto& s : squares) {
    PixelOnPlane pixel = NearestPixel(rays, scene.width, scene.height, s.u - 1, s.v - 1);
    ASSERT_LT(pixel.distance, 0.05f) << s.what << " is in view";
    int bestX = pixel.x, bestY = pixel.y;
    AColor seen = frame.beauty.At(bestX, bestY);
    EXPECT_NEAR(seen.r, s.grey, 0.01f) << s.what << " at pixel " << bestX << ", " << bestY;
    EXPECT_NEAR(seen.b, s.grey, 0.01f) << s.what << ": not the background";
  }
}

// The wall tiled three times reaches tiles 1003, 1013 and 1021 to 1023 beyond the span of those
// present, which the loader does not list: the render notes each once, however many samples and
// frames read it, and leaves 1012, within the span, to the loader's line.
TEST(UdimTilesTest, ATileLookedUpBeyondTheSpanIsNotedOnce) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  for (int tile : {1001, 1002, 1011})
    WriteTile(JoinPath(folder.Path(), "mask." + std::to_string(tile) + ".png"), 100);
  std::string scenePath = JoinPath(folder.Path(), "wall.json");
  ASSERT_TRUE(Write(scenePath, WallScene("mask.<UDIM>.png", 3).dump()));
  Scene scene;
  SceneFile file;
  std::vector<MissingClass> missing;
  Failure failure;
  ASSERT_TRUE(file.Read(scenePath, PluginClasses::Get().all, &scene, &missing, SceneUse::kRead,
                        &failure))
      << failure.message;
  struct Noted {
    std::vector<int> tiles;
    std::vector<std::string> pictures;
  } noted;
  auto take = [](void* to, const char* picture, int tile) {
    static_cast<Noted*>(to)->tiles.push_back(tile);
    static_cast<Noted*>(to)->pictures.push_back(picture);
  };
  TheManager->TakeMissingTiles(take, &noted);  // whatever an earlier test left
  noted = Noted();
  RenderOptions options;
  options.threads = 4;
  for (int frame = 0; frame < 2; ++frame) {
    scene.Update(frame);
    RenderFrame(scene, frame, options);
  }
  TheManager->TakeMissingTiles(take, &noted);
  EXPECT_EQ(noted.tiles, (std::vector<int>{1003, 1013, 1021, 1022, 1023})) << "in order";
  const std::string name = "\\mask.<UDIM>.png";
  for (const std::string& picture : noted.pictures)
    EXPECT_EQ(picture.size() > name.size() ? picture.substr(picture.size() - name.size()) : "",
              name)
        << "the picture by its name with <UDIM>: " << picture;
  noted = Noted();
  TheManager->TakeMissingTiles(take, &noted);
  EXPECT_TRUE(noted.tiles.empty()) << "taken once";
}

TEST(UdimTilesTest, ANameWithNoTileThereIsRefused) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  WriteTile(JoinPath(folder.Path(), "mask.0999.png"), 10);  // not a tile number
  WriteTile(JoinPath(folder.Path(), "mask.1001.jpg"), 10);  // not of the name
  const struct {
    const char* name;
    const char* refusal;
  } cases[] = {
      {"mask.<UDIM>.png", "has no tile: no file of its name with a tile number from 1001"},
      {"<UDIM>/mask.png", "the token belongs in the file's name, not in a folder's"},
  };
  for (const auto& c : cases) {
    std::string scenePath = JoinPath(folder.Path(), "wall.json");
    ASSERT_TRUE(Write(scenePath, WallScene(c.name).dump()));
    Scene scene;
    SceneFile file;
    std::vector<MissingClass> missing;
    Failure failure;
    EXPECT_FALSE(
        file.Read(scenePath, PluginClasses::Get().all, &scene, &missing, SceneUse::kRead, &failure))
        << c.name;
    EXPECT_NE(failure.message.find(c.refusal), std::string::npos) << failure.message;
  }
}

}  // namespace
