#include "frame_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "color.h"

std::vector<FramePart> FrameParts(const GBufferLayout& layout, int samples) {
  return {
      {"beauty image (linear RGBA floats)", sizeof(AColor), 0},
      {"G-buffer (ids and coverage ranks)", GBuffer::BytesPerPixel(layout, samples), 0},
      {"final image with effects", sizeof(AColor), 0},
      {"effects' work (three float planes of the glow)", 3 * sizeof(float), 0},
      {"pictures (beauty, id, ids, final: 3 + 1 + 3 + 3 bytes)", 10, 0},
      // The encoder filters a whole picture, deflates it into a buffer of its own, and the
      // file's bytes are put together once more: about three times a picture's bytes (and a
      // megabyte of hash chains), for the four pictures that may be encoded at once.
      {"PNG encoding", 3 * 10, 0},
      // Samples are shaded into a pixel's coverage on the tile's stack and kept nowhere; they
      // count only in the G-buffer's ranks, of which a pixel keeps no more than it has samples.
      {"samples", 0, 0},
  };
}

namespace {

// Every part's bytes for one pixel and its samples: small enough for any size_t.
size_t PixelBytes(const FrameShape& shape) {
  size_t bytes = 0;
  for (const FramePart& part : FrameParts(shape.layout, shape.samples))
    bytes += part.perPixel + part.perSample * size_t(shape.samples);
  return bytes;
}

// "3.62 GB", "512.0 MB", "12.0 KB", "900 bytes".
std::string ByteCountText(double bytes) {
  const char* units[] = {"bytes", "KB", "MB", "GB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 3) bytes /= 1024, ++unit;
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : unit == 3 ? "%.2f %s" : "%.1f %s", bytes,
                units[unit]);
  return text;
}

// In doubles: 8192 x 2260 pixels of a wide layout would wrap a 32-bit size to 256 KB, and so
// let many such frames be in flight at once; 8192 x 8192 overflow it outright.
double FrameByteCount(const FrameShape& shape) {
  return double(shape.width) * shape.height * PixelBytes(shape);
}

// What of the scene's own bytes the budget does not hold already.
size_t CountedSceneBytes(size_t sceneBytes) {
  return sceneBytes > kSceneAllowance ? sceneBytes - kSceneAllowance : 0;
}

double RenderBytes(const FrameShape& shape, int framesInFlight, size_t sheetBytes, size_t meshBytes,
                   size_t textureBytes, size_t sceneBytes) {
  return FrameByteCount(shape) * framesInFlight + double(sheetBytes) + double(meshBytes) +
         double(textureBytes) + double(CountedSceneBytes(sceneBytes));
}

}  // namespace

size_t FrameBytes(const FrameShape& shape) {
  double bytes = FrameByteCount(shape);
  return bytes < double(SIZE_MAX) ? size_t(bytes) : SIZE_MAX;
}

size_t RenderSpareBytes(const FrameShape& shape, int framesInFlight, size_t sheetBytes,
                        size_t meshBytes, size_t textureBytes, size_t sceneBytes) {
  double total =
      RenderBytes(shape, framesInFlight, sheetBytes, meshBytes, textureBytes, sceneBytes);
  return total < double(kRenderMemory) ? kRenderMemory - size_t(total) : 0;
}

std::string RenderMemoryProblem(const FrameShape& shape, int framesInFlight, size_t sheetBytes,
                                size_t meshBytes, size_t textureBytes, size_t sceneBytes) {
  if (RenderBytes(shape, framesInFlight, sheetBytes, meshBytes, textureBytes, sceneBytes) <=
      double(kRenderMemory))
    return std::string();
  double frame = FrameByteCount(shape);
  std::string layout =
      shape.layout.shapeMattes
          ? "with shape mattes of " + std::to_string(shape.layout.ranks) + " ranks"
          : "with id coverage of " + std::to_string(shape.layout.ranks) + " ranks";
  std::string what = std::to_string(shape.width) + " x " + std::to_string(shape.height) +
                     " pixels " + layout + " take " + ByteCountText(frame) + " a frame";
  if (framesInFlight > 1) what += ", " + std::to_string(framesInFlight) + " frames in flight";
  if (sheetBytes > 0) what += ", and the contact sheet " + ByteCountText(double(sheetBytes));
  if (meshBytes > 0) what += ", and the meshes " + ByteCountText(double(meshBytes));
  if (textureBytes > 0)
    what += ", and the texture cache " + ByteCountText(double(textureBytes)) +
            " (--texture-memory)";
  if (CountedSceneBytes(sceneBytes) > 0)
    what += ", and the scene " + ByteCountText(double(CountedSceneBytes(sceneBytes))) +
            " beyond the " + ByteCountText(double(kSceneAllowance)) + " a scene may take";
  return what + "; a render has " + ByteCountText(double(kRenderMemory)) +
         " (see docs/scene-format.md for the sizes that fit)";
}

size_t DefaultTextureMemory(const FrameShape& shape, int framesInFlight, size_t sheetBytes,
                            size_t meshBytes, size_t sceneBytes) {
  size_t spare = RenderSpareBytes(shape, framesInFlight, sheetBytes, meshBytes, 0, sceneBytes);
  size_t kept = std::min(FrameBytes(shape), spare);
  return std::max(kLeastTextureMemory, std::min(kDefaultTextureMemory, spare - kept));
}
