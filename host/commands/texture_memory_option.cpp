/*
 * Turns the --texture-memory option into a byte budget, measures what a scene holds outside its
 * mesh arrays and texture tiles, and warns of pictures decoded whole.
 */
#include "texture_memory_option.h"

#include <algorithm>
#include <cstdlib>

#include "bitmap_manager.h"
#include "committed_memory.h"
#include "frame_memory.h"
#include "scene_geometry.h"

bool ParseTextureMemory(const std::string& value, size_t* bytes, std::string* error) {
  char* end = nullptr;
  long n = std::strtol(value.c_str(), &end, 10);
  long most = long(kRenderMemory >> 20);
  // A number too large for long comes back from strtol as the largest long, so the range check
  // refuses it; *end refuses text after the digits, such as "64MB".
  if (value.empty() || *end || n < long(kLeastTextureMemory >> 20) || n > most)
    return *error = "--texture-memory \"" + value + "\": expected megabytes, a whole number " +
                    "from " + std::to_string(kLeastTextureMemory >> 20) + " to " +
                    std::to_string(most),
           false;
  *bytes = size_t(n) << 20;
  return true;
}

size_t SceneHeldBytes(const Scene& scene, size_t committedBefore) {
  size_t read = CommittedBytes();
  // The sizes are unsigned: a process that shrank counts as 0, where the difference would wrap to
  // a huge number.
  read = read > committedBefore ? read - committedBefore : 0;
  TextureCacheFigures tilesRead;
  TheManager->TextureFigures(&tilesRead);
  size_t counted = SceneMeshArrayBytes(scene) + size_t(tilesRead.bytes);
  // With 300 MB grown and 120 MB counted elsewhere, 180 MB remain.
  return read > counted ? read - counted : 0;
}

void WarnOfWholePictures(FILE* to) {
  TheManager->TakeWholePictures(
      [](void* to, const char* picture, unsigned long long tileBytes) {
        std::fprintf(static_cast<FILE*>(to),
                     "host: the picture \"%s\" is decoded whole, and its tiles take %.2f MB of "
                     "the texture cache's %.2f MB, so that they drop one another and each tile "
                     "dropped decodes it whole again: convert it with host maketx (a tiled file "
                     "is read a tile at a time)\n",
                     picture, tileBytes / 1048576.0,
                     std::max(TheManager->TextureMemory(), kLeastTextureMemory) / 1048576.0);
      },
      to);
}
