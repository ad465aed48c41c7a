// The texture cache: pictures held as square tiles of texels at each mip level,
// each tile loaded on its first use and dropped, least recently used first, when the tiles of
// every picture together exceed the budget that the host sets on TheManager
// (SetTextureMemory; 0 holds every tile read). A render whose pictures are many times the
// budget gives the same texels, only with more loads.
//
// There is one cache in the module, shared by every Bitmap: the module is loaded once by the
// host, and the budget is one for the host's whole render. A picture (CachedPicture) owns the
// slots of its tiles, one for each tile of each level, made when it opens: finding a tile is
// arithmetic, never a shared map. Reading a texel takes no lock and writes no shared memory:
// a slot's version is read before and after the texel (even while the tile is held, odd while
// it is being dropped), and a read that saw the version change is read again. A tile's buffer
// is never given back to the system while the cache has pictures: a dropped buffer is kept for
// the next tile of its size, so that a read that races a drop reads memory that is still
// there, and is then read again. Only loads take locks: one slot is loaded by one thread (the
// others wait for it), and the cache's own lock is taken to add the loaded tile to the ones
// held and, when they exceed the budget, to drop the least recently used down to nine tenths
// of it. Recency is a clock that a load advances: a read marks its tile with the clock's value
// when the mark differs, so tiles read since the last load all count as the most recent.
//
// The budget is a bound on the tiles held between loads; while loads are in flight, each
// holds one tile more. A budget below kTileCacheLeast counts as that least.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "color.h"
#include "texel_source.h"

constexpr size_t kTileCacheLeast = size_t(4) << 20;

// Where a picture's tiles come from. Load may be called from several threads at once, for
// different tiles.
class TileLoader {
 public:
  virtual ~TileLoader() = default;
  // Fills `to` with tile (x, y) of `level`: rows of the tile size's texels, each four values
  // in the level's form (CachedPicture::Level), of which those outside the level are left
  // alone. False when the tile cannot be read; the picture then reads magenta there.
  virtual bool Load(int level, int x, int y, uint8_t* to) = 0;
};

// A line of its own for each slot: a read's mark of its tile's use, and a load or a drop, write
// to their slot only, where slots packed three to a line would have reads of neighbouring tiles
// on other threads miss for them.
struct alignas(64) TileSlot {
  std::atomic<uint32_t> version{0};
  std::atomic<uint8_t*> texels{nullptr};
  std::atomic<uint32_t> lastUse{0};
  std::atomic<int> state{0};  // TileState
  size_t bytes = 0;
};

class TileCache;

class CachedPicture : public TexelSource {
 public:
  // A level's size and its values' form: bytes, 16-bit words or floats, read as
  // TextureImage::Decode reads them (sRGB decoded there, or already linear), or linear half
  // floats (half_floats.h; bytesPerValue 2).
  struct LevelForm {
    int width, height;
    int bytesPerValue;
    bool srgb;
    bool halves = false;
  };
  // The levels, level 0 first; tiles of tileSize texels a side.
  CachedPicture(TileCache* cache, std::unique_ptr<TileLoader> loader,
                const std::vector<LevelForm>& levels, int tileSize);
  ~CachedPicture();  // drops its tiles; no read of it may be running
  CachedPicture(const CachedPicture&) = delete;
  CachedPicture& operator=(const CachedPicture&) = delete;

  int TilesX(int level) const { return levels_[size_t(level)].tilesX; }
  int TilesY(int level) const { return levels_[size_t(level)].tilesY; }

  // Texel (x, y) of `level`, which must lie in it; any thread, any time.
  AColor Texel(int level, int x, int y) const override;
  // With one look-up of the slot when the four lie in one tile, as most do.
  void Quad(int level, int x0, int x1, int y0, int y1, AColor out[4]) const override;

  // Loads tile (x, y) of `level` now, for a loader that has the texels at hand; it may be
  // dropped again at once when the budget is smaller than the picture.
  void Preload(int level, int x, int y) const;

 private:
  struct Level {
    int width, height, tilesX, tilesY, bytesPerValue;
    bool srgb, halves;
    std::unique_ptr<TileSlot[]> slots;
  };
  void Load(TileSlot& slot, int level, int x, int y) const;
  // Reads `count` texels at offsets at[] of the slot's tile, loading it first when it is not
  // held; false when it cannot be read.
  bool Read(TileSlot& slot, int level, int tx, int ty, const size_t* at, int count,
            AColor* out) const;

  TileCache* cache_;
  std::unique_ptr<TileLoader> loader_;
  int tileSize_;
  std::vector<Level> levels_;
};

// The module's one cache.
TileCache* TheTileCache();
