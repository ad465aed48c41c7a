/*
 * Lays out one rendered frame as EXR channels and attributes, then hands the layout to
 * WriteExrFile. No pixels are copied while the layout is built: each channel holds a function that
 * reads its source when a line is asked for. The images, the G-buffer and the matte types must
 * therefore stay alive and unchanged until the write returns. With helpers in frame.writing, those
 * functions also run on several threads at once, so they only read.
 */
#include "frame_exr.h"

#include <algorithm>
#include <cstdio>

#include "exr_file.h"
#include "host_version.h"
#include "matte_set.h"

namespace {

void AddColourLayer(ExrLayout* layout, const std::string& prefix, const Image& image) {
  const char* names[] = {"R", "G", "B", "A"};
  for (int c = 0; c < 4; ++c) {
    layout->channels.push_back(
        {prefix + names[c], ExrPixel::kHalf, [&image, c](int y, float* row) {
           // Rows are packed without padding; widening y first keeps the product out of int range
           // trouble.
           const AColor* p = &image.pixels[size_t(y) * image.width];
           for (int x = 0; x < image.width; ++x)
             row[x] = c == 0 ? p[x].r : c == 1 ? p[x].g : c == 2 ? p[x].b : p[x].a;
         }});
  }
}

std::string CameraText(const Camera& camera) {
  // %g keeps six significant digits, so 1234.5678 is written as 1234.57.
  char text[256];
  std::snprintf(
      text, sizeof text, "position %g %g %g; target %g %g %g; up %g %g %g; vertical fov %g degrees",
      camera.position.x, camera.position.y, camera.position.z, camera.target.x, camera.target.y,
      camera.target.z, camera.up.x, camera.up.y, camera.up.z, camera.fov);
  return text;
}

// Layers TYPE00, TYPE01, ...: ids of ranks 2n and 2n+1 in .R and .B, their coverage in .G, .A.
void AddMatteLayers(ExrLayout* layout, const GBuffer& gbuffer,
                    const std::vector<FrameMatteType>& types) {
  for (const FrameMatteType& type : types) {
    const char* names[] = {"R", "G", "B", "A"};
    for (int layer = 0; layer < gbuffer.Layout().ranks / 2; ++layer) {
      char prefix[8];
      std::snprintf(prefix, sizeof prefix, "%02d.", layer);
      for (int c = 0; c < 4; ++c) {
        // For layer 1, R and G give rank 2's id and coverage, B and A rank 3's.
        int rank = 2 * layer + c / 2;
        bool coverage = c % 2 == 1;
        layout->channels.push_back(
            {type.name + prefix + names[c], ExrPixel::kFloat,
             [&gbuffer, &type, rank, coverage](int y, float* row) {
               int width = gbuffer.Width(), ranks = gbuffer.Ranks();
               // Without this, a rank the pixels don't hold would read into the next pixel's.
               if (rank >= ranks) return std::fill(row, row + width, 0.0f);
               // A row's ranks lie one pixel after another.
               const MatteRank* r = gbuffer.RanksOf(type.type, 0, y) + rank;
               for (int x = 0; x < width; ++x, r += ranks)
                 row[x] = coverage ? r->coverage : r->key < 0 ? 0.0f : type.idOfKey[r->key];
             }});
      }
    }
    std::string attribute = "cryptomatte/" + type.key + "/";
    layout->attributes.push_back(ExrString(attribute + "name", type.name));
    layout->attributes.push_back(ExrString(attribute + "hash", "MurmurHash3_32"));
    layout->attributes.push_back(ExrString(attribute + "conversion", "uint32_to_float32"));
    layout->attributes.push_back(ExrString(attribute + "manifest", type.manifest));
  }
}

}  // namespace

bool WriteFrameExr(const std::string& path, const FrameExr& frame, Failure* failure) {
  ExrLayout layout;
  // The beauty image sizes every row buffer, so the final image and G-buffer must match it.
  layout.width = frame.beauty->width;
  layout.height = frame.beauty->height;
  AddColourLayer(&layout, "", *frame.beauty);
  AddColourLayer(&layout, "final.", *frame.final);
  const GBuffer& gbuffer = *frame.gbuffer;
  // A half is exact for every integer only up to 2048, a float up to 16777216.
  layout.channels.push_back({"id", ExrPixel::kFloat, [&gbuffer](int y, float* row) {
                               for (int x = 0; x < gbuffer.Width(); ++x)
                                 row[x] = static_cast<float>(gbuffer.Id(x, y));
                             }});
  layout.attributes.push_back(ExrInt("frame", frame.frame));
  layout.attributes.push_back(ExrString("software", std::string(kHostName) + " " + kHostVersion));
  layout.attributes.push_back(ExrString("camera", CameraText(*frame.camera)));
  // The matte channels keep references to these elements, so the vector is filled first and not
  // resized afterwards; left empty, it adds no layers.
  std::vector<FrameMatteType> types;
  if (frame.mattes)
    types = DescribeMattes(gbuffer, *frame.matteKeys, *frame.scene, frame.writing.helpers);
  AddMatteLayers(&layout, gbuffer, types);
  return WriteExrFile(path, layout, failure, frame.writing);
}
