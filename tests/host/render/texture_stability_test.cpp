// Tags over a fine mask that stay put from frame to frame: a floor receding to the horizon,
// masked by a checker whose cells lie far below a pixel at the far end, thresholded by the
// Orvanti texture at 0.75 (above the far field's mean of 0.5), seen by a camera that dollies
// slowly over 8 frames at 4 samples a pixel. A pixel flickers when its tag changes between two
// frames where the tags of a reference at 256 samples a pixel, filtered trilinearly, do not.
// Read at points (nearest), the far field's samples fall on cells at random and its tags flicker;
// filtered, they read the cells' mean, which stays under the threshold.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/temp_folder.h"
#include "host_paths.h"
#include "json_reader.h"
#include "plugin_classes.h"
#include "renderer.h"
#include "scene.h"

namespace {

constexpr int kFrames = 8;

// checker.png beside the scene: 32 by 32 texels in cells of 4, black and white.
bool WriteChecker(const std::string& folder) {
  std::vector<unsigned char> texels;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) texels.push_back(((x / 4 + y / 4) % 2) ? 255 : 0);
  std::string path = JoinPath(folder, "checker.png");
  return stbi_write_png(path.c_str(), 32, 32, 1, texels.data(), 32) != 0;
}

// The floor 200 by 200 ahead of the camera, the checker tiled 50 times along each side: cells of
// 0.5, some 4 pixels deep at the foot of the picture and hundreds of cells a pixel at the far
// end. The camera, 1 above the floor, moves 0.3 forward over the frames (a twelfth of a cell a
// frame).
std::string FloorScene(const char* filter, int samples) {
  char text[2048];
  std::snprintf(text, sizeof text, R"({
    "image": {"width": 64, "height": 40, "samples": %d},
    "camera": {"position": {"keys": [[0, [0, 1, 0]], [%d, [0, 1, -0.3]]]},
               "target": {"keys": [[0, [0, 0.75, -10]], [%d, [0, 0.75, -10.3]]]}, "fov": 40},
    "lights": [{"position": [0, 10, 0]}],
    "textures": {
      "checker": {"class": "Bitmap", "params": {"filename": "checker.png", "tiling": 50,
                                               "filter": "%s"}},
      "tagger": {"class": "Orvanti", "params": {"mask": "checker", "MaterialID": 9,
                                              "Threshold": 0.75}}
    },
    "materials": {"floor": {"class": "Standard", "effectsChannel": 3,
                            "params": {"diffuseMap": "tagger"}}},
    "objects": [{"shape": "plane", "center": [0, 0, -100], "normal": [0, 1, 0],
                 "size": [200, 200], "material": "floor"}]
  })",
                samples, kFrames - 1, kFrames - 1, filter);
  return text;
}

// The tag of every pixel of each frame.
std::vector<std::vector<int>> TagsOfFrames(const std::string& folder,
                                           const std::string& sceneText) {
  std::vector<std::vector<int>> tags;
  Scene scene;
  Failure error;
  EXPECT_TRUE(LoadSceneText(sceneText, JoinPath(folder, "floor.json"), PluginClasses::Get().all,
                            &scene, &error))
      << error.message;
  RenderOptions options;
  options.threads = 4;
  for (int f = 0; f < kFrames; ++f) {
    RenderedFrame frame = RenderFrame(scene, f, options);
    std::vector<int> ids;
    for (int y = 0; y < frame.gbuffer.Height(); ++y)
      for (int x = 0; x < frame.gbuffer.Width(); ++x) ids.push_back(frame.gbuffer.Id(x, y));
    tags.push_back(ids);
  }
  return tags;
}

// The pixels, over the frames, whose tag changes from one frame to the next where the
// reference's does not.
int Flickers(const std::vector<std::vector<int>>& tags,
             const std::vector<std::vector<int>>& reference) {
  int count = 0;
  for (size_t f = 1; f < tags.size(); ++f)
    for (size_t i = 0; i < tags[f].size(); ++i)
      count += tags[f][i] != tags[f - 1][i] && reference[f][i] == reference[f - 1][i];
  return count;
}

// How many pixels of the frames carry `id`, to show that both tags are in view.
int Tagged(const std::vector<std::vector<int>>& tags, int id) {
  int count = 0;
  for (const std::vector<int>& frame : tags)
    for (int t : frame) count += t == id;
  return count;
}

TEST(TextureStabilityTest, TrilinearTagsFlickerAtMostAThirdAsOftenAsPointSampling) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  ASSERT_TRUE(WriteChecker(folder.Path()));
  auto reference = TagsOfFrames(folder.Path(), FloorScene("trilinear", 256));
  ASSERT_GT(Tagged(reference, 9), 500) << "the near field's white cells are tagged";
  ASSERT_GT(Tagged(reference, 3), 500) << "and the rest is the floor's own id";

  int nearest = Flickers(TagsOfFrames(folder.Path(), FloorScene("nearest", 4)), reference);
  int trilinear = Flickers(TagsOfFrames(folder.Path(), FloorScene("trilinear", 4)), reference);
  int anisotropic = Flickers(TagsOfFrames(folder.Path(), FloorScene("anisotropic", 4)), reference);
  int pixels = 64 * 40 * (kFrames - 1);
  std::printf(
      "flickering pixels over %d frame pairs of %d pixels: nearest %d, trilinear %d "
      "(%.3f of nearest), anisotropic %d (%.3f of nearest)\n",
      kFrames - 1, 64 * 40, nearest, trilinear, nearest ? double(trilinear) / nearest : 0.0,
      anisotropic, nearest ? double(anisotropic) / nearest : 0.0);
  ASSERT_GT(nearest, pixels / 50) << "point sampling flickers in the far field";
  EXPECT_LE(trilinear, 0.3 * nearest);
}

}  // namespace
