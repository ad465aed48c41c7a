#include "texture_memory_option.h"

#include <cstdlib>

#include "bitmap_manager.h"
#include "committed_memory.h"
#include "frame_memory.h"
#include "scene_geometry.h"

bool ParseTextureMemory(const std::string& value, size_t* bytes, std::string* error) {
  char* end = nullptr;
  long n = std::strtol(value.c_str(), &end, 10);
  long most = long(kRenderMemory >> 20);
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
  read = read > committedBefore ? read - committedBefore : 0;
  TextureCacheFigures tilesRead;
  TheManager->TextureFigures(&tilesRead);
  size_t counted = SceneMeshArrayBytes(scene) + size_t(tilesRead.bytes);
  return read > counted ? read - counted : 0;
}
