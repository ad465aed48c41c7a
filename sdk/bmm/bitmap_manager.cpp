#include "bitmap_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "bitmap_storage.h"
#include "sdk_testing.h"

namespace {

// The manager's state lives here rather than in the class, so that the public header carries
// no layout; there is one manager, TheManager, called from any thread: each thread has its own
// error text.
thread_local char lastError[256] = "";
std::atomic<int> failuresPending{0};

// Takes one pending failure, if there is one.
bool TakeFailure() {
  int pending = failuresPending.load();
  while (pending > 0 && !failuresPending.compare_exchange_weak(pending, pending - 1)) {
  }
  return pending > 0;
}

BitmapManager theManager;

struct MemoryFile {
  int key;
  std::string name;
  const void* bytes;
  size_t size;
};
std::mutex memoryFilesLock;
std::vector<MemoryFile> memoryFiles;  // in the order they were added

struct MissingTile {
  std::string picture;
  int tile;
};
std::mutex missingTilesLock;
std::vector<MissingTile> missingTiles;  // noted since the last take, in the order noted

struct WholePicture {
  std::string picture;
  unsigned long long tileBytes;
};
std::mutex wholePicturesLock;
std::vector<WholePicture> wholePictures;  // noted since the last take, in the order noted
int lastMemoryFileKey = 0;

std::atomic<size_t> textureMemory{0};
std::atomic<void (*)(TextureCacheFigures*)> textureFiguresSource{nullptr};

}  // namespace

BitmapManager* TheManager = &theManager;

Bitmap* BitmapManager::Create(BitmapInfo* bi) {
  lastError[0] = '\0';
  // Counted on every call, so that FailNextCreates(n) fails exactly the next n calls.
  bool injectedFailure = TakeFailure();

  if (bi == nullptr) {
    std::snprintf(lastError, sizeof lastError, "no bitmap description given");
    return nullptr;
  }
  int width = bi->Width(), height = bi->Height(), type = bi->Type();
  if (width == 0 || height == 0) {
    std::snprintf(lastError, sizeof lastError,
                  "cannot create a bitmap of %d x %d pixels: both sides must be at least 1", width,
                  height);
    return nullptr;
  }
  int wordsPerPixel;
  if (type == BMM_GRAY_16) {
    wordsPerPixel = 1;
  } else if (type == BMM_TRUE_64) {
    wordsPerPixel = 4;
  } else {
    std::snprintf(lastError, sizeof lastError,
                  "bitmap type %d is not one the host makes (it makes %d, 16-bit grey, and %d, "
                  "64-bit colour)",
                  type, BMM_GRAY_16, BMM_TRUE_64);
    return nullptr;
  }

  // At most 65535 x 65535 x 4 words: the byte count fits in 64 bits but not always in size_t.
  uint64_t bytes = uint64_t(width) * height * wordsPerPixel * sizeof(WORD);
  WORD* words = nullptr;
  BitmapStorage* storage = nullptr;
  Bitmap* bitmap = nullptr;
  if (!injectedFailure && bytes <= SIZE_MAX) {
    // calloc: a new bitmap starts with every channel 0.
    size_t wordCount = static_cast<size_t>(bytes / sizeof(WORD));
    words = static_cast<WORD*>(std::calloc(wordCount, sizeof(WORD)));
    if (words != nullptr) {
      storage = new (std::nothrow) BitmapStorage{width, height, type, wordsPerPixel, words};
    }
    if (storage != nullptr) bitmap = new (std::nothrow) Bitmap();
  }
  if (bitmap == nullptr) {
    delete storage;
    std::free(words);
    std::snprintf(lastError, sizeof lastError,
                  "out of memory for a bitmap of %d x %d pixels (%llu bytes)%s", width, height,
                  static_cast<unsigned long long>(bytes),
                  injectedFailure ? ", a failure asked for by FailNextCreates" : "");
    return nullptr;
  }
  bitmap->storage_ = storage;
  return bitmap;
}

const char* BitmapManager::LastError() { return lastError; }

int LiveBitmaps() { return LiveBitmapCount(); }

void FailNextCreates(int count) { failuresPending = count > 0 ? count : 0; }

int BitmapManager::AddMemoryFile(const char* name, const void* bytes, size_t size) {
  if (!name) return 0;
  try {
    std::lock_guard<std::mutex> hold(memoryFilesLock);
    memoryFiles.push_back({++lastMemoryFileKey, name, bytes, size});
    return lastMemoryFileKey;
  } catch (...) {
    return 0;
  }
}

void BitmapManager::RemoveMemoryFile(int key) {
  std::lock_guard<std::mutex> hold(memoryFilesLock);
  for (auto it = memoryFiles.begin(); it != memoryFiles.end(); ++it) {
    if (it->key != key) continue;
    memoryFiles.erase(it);
    return;
  }
}

bool BitmapManager::FindMemoryFile(const char* name, const void** bytes, size_t* size) {
  if (!name) return false;
  std::lock_guard<std::mutex> hold(memoryFilesLock);
  for (auto it = memoryFiles.rbegin(); it != memoryFiles.rend(); ++it) {
    if (it->name != name) continue;
    *bytes = it->bytes;
    *size = it->size;
    return true;
  }
  return false;
}

void BitmapManager::SetTextureMemory(size_t bytes) { textureMemory = bytes; }

size_t BitmapManager::TextureMemory() { return textureMemory; }

void BitmapManager::SetTextureFiguresSource(void (*source)(TextureCacheFigures* figures)) {
  textureFiguresSource = source;
}

void BitmapManager::TextureFigures(TextureCacheFigures* figures) {
  *figures = TextureCacheFigures();
  if (void (*source)(TextureCacheFigures*) = textureFiguresSource.load()) source(figures);
}

void BitmapManager::NoteMissingTile(const char* picture, int tile) {
  if (!picture) return;
  try {
    std::lock_guard<std::mutex> hold(missingTilesLock);
    for (const MissingTile& m : missingTiles)
      if (m.tile == tile && m.picture == picture) return;
    missingTiles.push_back({picture, tile});
  } catch (...) {
    // Out of memory: the note is lost, and the tile reads black as it does without it.
  }
}

void BitmapManager::TakeMissingTiles(void (*list)(void* context, const char* picture, int tile),
                                     void* context) {
  std::vector<MissingTile> taken;
  {
    std::lock_guard<std::mutex> hold(missingTilesLock);
    taken.swap(missingTiles);
  }
  // Threads note in no fixed order; the list is the same from run to run.
  std::sort(taken.begin(), taken.end(), [](const MissingTile& a, const MissingTile& b) {
    return a.picture != b.picture ? a.picture < b.picture : a.tile < b.tile;
  });
  for (const MissingTile& m : taken) list(context, m.picture.c_str(), m.tile);
}

void BitmapManager::NoteWholePicture(const char* picture, unsigned long long tileBytes) {
  if (!picture) return;
  try {
    std::lock_guard<std::mutex> hold(wholePicturesLock);
    for (const WholePicture& w : wholePictures)
      if (w.picture == picture) return;
    wholePictures.push_back({picture, tileBytes});
  } catch (...) {
    // Out of memory: the note is lost, and the picture renders as it does without it.
  }
}

void BitmapManager::TakeWholePictures(void (*list)(void* context, const char* picture,
                                                   unsigned long long tileBytes),
                                      void* context) {
  std::vector<WholePicture> taken;
  {
    std::lock_guard<std::mutex> hold(wholePicturesLock);
    taken.swap(wholePictures);
  }
  std::sort(taken.begin(), taken.end(),
            [](const WholePicture& a, const WholePicture& b) { return a.picture < b.picture; });
  for (const WholePicture& w : taken) list(context, w.picture.c_str(), w.tileBytes);
}
