#include "cached_pictures.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "bitmap_manager.h"
#include "exr_reader.h"
#include "exr_texels.h"
#include "mip_pyramid.h"
#include "tile_cache.h"

namespace {

// A tiled, mip-mapped EXR read a tile at a time; each thread that reads one at the same time
// takes a decoding slot of the reader's for it.
class ExrTiles : public TileLoader {
 public:
  bool Open(const std::string& path, bool srgb) {
    Failure failure;
    if (!reader_.Open(path, &failure) || !ChooseExrTexelChannels(reader_.Channels(), &how_))
      return false;
    srgb_ = srgb;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    int slots = std::clamp(int(system.dwNumberOfProcessors) + 1, 2, 64);
    reader_.SetSlots(slots);
    for (int i = 0; i < slots; ++i) free_.push_back(i);
    return true;
  }

  bool Load(int level, int x, int y, uint8_t* to) override {
    int slot = TakeSlot();
    int w = reader_.TilePixelsX(level, x), h = reader_.TilePixelsY(level, y);
    bool ok = false;
    try {
      std::vector<std::vector<float>> buffers(how_.decoded.size(),
                                              std::vector<float>(size_t(w) * h));
      std::vector<void*> planes;
      for (std::vector<float>& b : buffers) planes.push_back(b.data());
      Failure failure;
      ok = reader_.ReadTile(level, x, y, how_.decoded, planes, &failure, slot);
      size_t stride = size_t(reader_.TileWidth()) * 4;
      if (ok && Halves()) {
        SpreadExrHalves(how_, buffers, w, h, reinterpret_cast<uint16_t*>(to), stride);
      } else if (ok) {
        float* texels = reinterpret_cast<float*>(to);
        SpreadExrTexels(how_, buffers, w, h, texels, stride);
        if (srgb_)
          for (int row = 0; row < h; ++row)
            for (int i = 0; i < w * 4; ++i)
              if (i % 4 != 3) texels[row * stride + i] = SrgbToLinear(texels[row * stride + i]);
      }
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    GiveSlot(slot);
    return ok;
  }

  const ExrReader& Reader() const { return reader_; }
  // Tiles of a file of halves are held as halves, which hold every value read (alpha made 1
  // included); decoded from sRGB, its values are no longer halves.
  bool Halves() const { return how_.bits == 16 && !srgb_; }

 private:
  int TakeSlot() {
    std::unique_lock<std::mutex> hold(lock_);
    freed_.wait(hold, [&] { return !free_.empty(); });
    int slot = free_.back();
    free_.pop_back();
    return slot;
  }
  void GiveSlot(int slot) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      free_.push_back(slot);
    }
    freed_.notify_one();
  }

  ExrReader reader_;
  ExrTexelChannels how_;
  bool srgb_ = false;
  std::mutex lock_;
  std::condition_variable freed_;
  std::vector<int> free_;
};

// A picture decoded whole: its tiles come from the levels while they are at hand, and from
// the picture decoded again once they have been let go.
class WholeTiles : public TileLoader {
 public:
  WholeTiles(std::string name, TextureColorSpace space, int tileSize)
      : name_(std::move(name)), space_(space), tileSize_(tileSize) {}

  bool Decode() {
    TextureImage image;
    std::string error;
    const void* held = nullptr;
    size_t heldSize = 0;
    bool read = TheManager->FindMemoryFile(name_.c_str(), &held, &heldSize)
                    ? image.Read(name_, held, heldSize, space_, &error)
                    : image.Read(name_, space_, &error);
    if (!read) return false;
    levels_.reset(new MipPyramid(std::move(image)));
    return true;
  }
  const MipPyramid* Levels() const { return levels_.get(); }
  void LetGo() {
    std::lock_guard<std::mutex> hold(lock_);
    levels_.reset();
  }

  bool Load(int level, int x, int y, uint8_t* to) override {
    std::lock_guard<std::mutex> hold(lock_);
    bool decodedNow = !levels_;
    if (decodedNow && !Decode()) return false;
    const MipPyramid& levels = *levels_;
    int x0 = x * tileSize_, y0 = y * tileSize_;
    int w = std::min(tileSize_, levels.Width(level) - x0);
    int h = std::min(tileSize_, levels.Height(level) - y0);
    size_t texel = size_t(4) * levels.LevelBytesPerValue(level);
    const uint8_t* values = levels.LevelValues(level);
    for (int row = 0; row < h; ++row)
      std::memcpy(to + size_t(row) * tileSize_ * texel,
                  values + (size_t(y0 + row) * levels.Width(level) + x0) * texel, w * texel);
    if (decodedNow) levels_.reset();
    return true;
  }

 private:
  std::string name_;
  TextureColorSpace space_;
  int tileSize_;
  std::mutex lock_;
  std::unique_ptr<MipPyramid> levels_;
};

// Tiles of a picture that take more than half the budget are dropped for one another's sake
// (the cache drops to nine tenths of the budget when it is over), as soon as any other picture
// is read beside it or the render walks the picture twice; each drop then decodes the whole
// picture again. The host is told once, so that it can say how to mend it.
void NoteIfDecodedAgainAndAgain(const std::string& name, const CachedPicture& picture,
                                const std::vector<CachedPicture::LevelForm>& forms, int tileSize) {
  size_t budget = TheManager->TextureMemory();
  if (budget == 0) return;  // every tile is held
  budget = std::max(budget, kTileCacheLeast);
  unsigned long long bytes = 0;
  for (int level = 0; level < picture.Levels(); ++level)
    bytes += (unsigned long long)picture.TilesX(level) * picture.TilesY(level) * tileSize *
             tileSize * 4 * forms[size_t(level)].bytesPerValue;
  if (bytes > budget / 2) TheManager->NoteWholePicture(name.c_str(), bytes);
}

std::unique_ptr<const TexelSource> Open(const std::string& name, TextureColorSpace space,
                                        PictureFacts* facts) {
  std::string error;
  if (!DescribePicture(name, space, facts, &error)) return nullptr;
  std::vector<CachedPicture::LevelForm> forms;
  if (facts->tiledMipmap) {
    auto tiles = std::make_unique<ExrTiles>();
    if (!tiles->Open(name, facts->srgb)) return nullptr;
    const ExrReader& reader = tiles->Reader();
    for (int level = 0; level < reader.Levels(); ++level)
      forms.push_back({reader.LevelWidth(level), reader.LevelHeight(level), tiles->Halves() ? 2 : 4,
                       false, tiles->Halves()});
    return std::make_unique<CachedPicture>(TheTileCache(), std::move(tiles), forms,
                                           facts->tileSize);
  }
  auto whole = std::make_unique<WholeTiles>(name, space, facts->tileSize);
  if (!whole->Decode()) return nullptr;
  const MipPyramid& levels = *whole->Levels();
  const TextureImage& image = levels.Image();
  // The facts of what was decoded, should the file have changed since its header was read.
  facts->width = image.Width();
  facts->height = image.Height();
  facts->channels = image.Channels();
  facts->bits = image.BitsPerChannel();
  facts->srgb = image.Srgb();
  for (int level = 0; level < levels.Levels(); ++level)
    forms.push_back({levels.Width(level), levels.Height(level), levels.LevelBytesPerValue(level),
                     level == 0 && image.Srgb()});
  WholeTiles* loader = whole.get();
  auto picture =
      std::make_unique<CachedPicture>(TheTileCache(), std::move(whole), forms, facts->tileSize);
  NoteIfDecodedAgainAndAgain(name, *picture, forms, facts->tileSize);
  for (int level = 0; level < picture->Levels(); ++level)
    for (int y = 0; y < picture->TilesY(level); ++y)
      for (int x = 0; x < picture->TilesX(level); ++x) picture->Preload(level, x, y);
  loader->LetGo();
  return picture;
}

}  // namespace

std::unique_ptr<const TexelSource> OpenCachedPicture(const std::string& name,
                                                     TextureColorSpace space, PictureFacts* facts) {
  PictureFacts local;
  try {
    return Open(name, space, facts ? facts : &local);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
