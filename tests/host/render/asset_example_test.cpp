// examples/asset.json, the demo's model: the Orvanti texture on the model's replaced material
// tags the patches that its mask paints in the model's UV layout, pixel by pixel against the
// mask itself at the UV where each pixel's ray meets the model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera_rays.h"
#include "host/plugin_classes.h"
#include "param_block.h"
#include "renderer.h"
#include "scene.h"
#include "scene_element.h"
#include "scene_file.h"
#include "scene_geometry.h"
#include "stb_image.h"

namespace {

constexpr int kPaintedId = 2, kRustId = 5;

struct Mask {
  int width = 0, height = 0;
  std::vector<unsigned char> grey;
  // The grey of the texel at (u, v), v up from the picture's bottom, 0 to 1; and whether all its
  // neighbours within two texels are on the same side of the threshold, so that the texture's
  // filtering cannot put the pixel on the other side.
  float At(float u, float v, bool* clear) const {
    int x = std::min(width - 1, std::max(0, int(u * width)));
    int y = std::min(height - 1, std::max(0, int((1.0f - v) * height)));
    float value = grey[size_t(y) * width + x] / 255.0f;
    *clear = true;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        int nx = (x + dx + width) % width, ny = std::min(height - 1, std::max(0, y + dy));
        float n = grey[size_t(ny) * width + nx] / 255.0f;
        *clear = *clear && (n > 0.5f) == (value > 0.5f) && std::fabs(n - 0.5f) > 0.1f;
      }
    return value;
  }
};

TEST(AssetExampleTest, TheTextureTagsThePatchesItsMaskPaints) {
  std::string folder = ORVANTI_EXAMPLES_DIR;
  Mask mask;
  int channels = 0;
  unsigned char* pixels = stbi_load((folder + "/models/rust_mask.png").c_str(), &mask.width,
                                    &mask.height, &channels, 1);
  ASSERT_NE(nullptr, pixels);
  mask.grey.assign(pixels, pixels + size_t(mask.width) * mask.height);
  stbi_image_free(pixels);

  Scene scene;
  SceneFile file;
  std::vector<MissingClass> missing;
  Failure failure;
  ASSERT_TRUE(file.Read(folder + "/asset.json", PluginClasses::Get().all, &scene, &missing,
                        SceneUse::kRead, &failure))
      << failure.message;
  scene.SettingsElement()->Block()->SetValue(kSamples, 0, 1);  // one ray a pixel, at its centre
  scene.Update(0);
  ASSERT_EQ(1u, scene.models.size());
  RenderOptions options;
  options.threads = 2;
  RenderedFrame frame = RenderFrame(scene, 0, options);

  SceneGeometry geometry(scene, nullptr);
  CameraRays rays(scene.camera, scene.width, scene.height);
  int model = static_cast<int>(scene.shapes.size());  // its one mesh instance
  int rust = 0, painted = 0;
  for (int y = 0; y < scene.height; ++y)
    for (int x = 0; x < scene.width; ++x) {
      Hit hit;
      if (!geometry.Index().Nearest(rays.Through(x + 0.5f, y + 0.5f), 1e30f, &hit) ||
          hit.shape != model)
        continue;
      bool clear = false;
      float value = mask.At(hit.uvw.x, hit.uvw.y, &clear);
      if (!clear) continue;
      int expected = value > 0.5f ? kRustId : kPaintedId;
      ASSERT_EQ(expected, frame.gbuffer.Id(x, y))
          << "pixel " << x << ", " << y << ": mask " << value << " at uv " << hit.uvw.x << ", "
          << hit.uvw.y;
      ++(expected == kRustId ? rust : painted);
    }
  EXPECT_GT(rust, 500);
  EXPECT_GT(painted, 2000);
}

}  // namespace
