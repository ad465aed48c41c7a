#include "tile_cache.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <thread>

#include "bitmap_manager.h"
#include "half_floats.h"
#include "texture_image.h"

namespace {

enum TileState { kEmpty, kLoading, kHeld, kFailed };

const AColor kUnreadable(1, 0, 1, 1);

// Lookups are counted by each thread on a line of its own, written by it alone (a plain load
// and store, no locked instruction): a count shared by the threads would be the one write that
// all reads contend for. A thread's count is kept after it ends, so that none is lost.
struct alignas(64) LookupCount {
  std::atomic<uint64_t> lookups{0};
};

}  // namespace

class TileCache {
 public:
  TileCache() : countSlot_(TlsAlloc()) { TheManager->SetTextureFiguresSource(&TileCache::Figures); }
  ~TileCache() {
    TheManager->SetTextureFiguresSource(nullptr);
    if (countSlot_ != TLS_OUT_OF_INDEXES) TlsFree(countSlot_);
  }

  uint32_t Clock() const { return clock_.load(std::memory_order_relaxed); }

  // The thread's count through a slot of the system's thread storage: the compiler's own
  // thread_local goes through a lock and the last error's save on every use here.
  void CountLookups(int count) {
    auto* mine = static_cast<LookupCount*>(TlsGetValue(countSlot_));
    if (!mine) {
      if (countSlot_ == TLS_OUT_OF_INDEXES || !(mine = AddCount())) return;
      TlsSetValue(countSlot_, mine);
    }
    mine->lookups.store(mine->lookups.load(std::memory_order_relaxed) + count,
                        std::memory_order_relaxed);
  }

  void AddPicture() {
    std::lock_guard<std::mutex> hold(lock_);
    ++pictures_;
  }

  // Drops the held tiles among `count` slots from `slots`.
  void Forget(TileSlot* slots, size_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [&](TileSlot* s) {
                                 if (s < slots || s >= slots + count) return false;
                                 DropLocked(s);
                                 return true;
                               }),
                held_.end());
  }

  // With the last picture, the kept buffers go too, since no read can be running on them.
  void RemovePicture() {
    std::lock_guard<std::mutex> hold(lock_);
    if (--pictures_ > 0) return;
    for (auto& kept : spare_)
      for (uint8_t* buffer : kept.second) delete[] buffer;
    spare_.clear();
  }

  // A buffer for a tile of `bytes`: one kept from a dropped tile, or a new one; null when
  // memory has run out.
  uint8_t* TakeBuffer(size_t bytes) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (auto& kept : spare_)
        if (kept.first == bytes && !kept.second.empty()) {
          uint8_t* buffer = kept.second.back();
          kept.second.pop_back();
          return buffer;
        }
    }
    return new (std::nothrow) uint8_t[bytes];
  }

  // A buffer that no slot has published, so that no read can hold it.
  void GiveBack(uint8_t* buffer, size_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    KeepOrFree(buffer, bytes);
  }

  // Publishes a loaded tile, then drops the least recently used down to nine tenths of the
  // budget when the tiles held exceed it; the tile just loaded is the most recent of all.
  void Hold(TileSlot* slot, uint8_t* texels) {
    std::lock_guard<std::mutex> hold(lock_);
    try {
      held_.push_back(slot);
    } catch (const std::bad_alloc&) {
      // Failed rather than empty: a read would otherwise load it again and again.
      KeepOrFree(texels, slot->bytes);
      slot->state.store(kFailed, std::memory_order_release);
      return;
    }
    uint32_t now = clock_.load(std::memory_order_relaxed) + 1;
    clock_.store(now, std::memory_order_relaxed);
    slot->lastUse.store(now, std::memory_order_relaxed);
    slot->texels.store(texels, std::memory_order_release);
    slot->state.store(kHeld, std::memory_order_release);
    bytes_ += slot->bytes;
    peakBytes_ = std::max(peakBytes_, bytes_);
    ++misses_;
    size_t budget = TheManager->TextureMemory();
    if (budget == 0) return;
    budget = std::max(budget, kTileCacheLeast);
    if (bytes_ <= budget) return;
    std::sort(held_.begin(), held_.end() - 1, [](TileSlot* a, TileSlot* b) {
      return a->lastUse.load(std::memory_order_relaxed) <
             b->lastUse.load(std::memory_order_relaxed);
    });
    size_t target = budget / 10 * 9, dropped = 0;
    while (bytes_ > target && dropped + 1 < held_.size()) DropLocked(held_[dropped++]);
    drops_ += dropped;
    held_.erase(held_.begin(), held_.begin() + dropped);
  }

  static void Figures(TextureCacheFigures* figures);

 private:
  LookupCount* AddCount() {
    std::lock_guard<std::mutex> hold(lock_);
    try {
      counts_.push_back(std::make_unique<LookupCount>());
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return counts_.back().get();
  }

  // Of a buffer never published: freed when there is no memory to keep it.
  void KeepOrFree(uint8_t* buffer, size_t bytes) {
    try {
      Keep(buffer, bytes);
    } catch (const std::bad_alloc&) {
      delete[] buffer;
    }
  }

  void Keep(uint8_t* buffer, size_t bytes) {
    for (auto& kept : spare_)
      if (kept.first == bytes) {
        kept.second.push_back(buffer);
        return;
      }
    spare_.push_back({bytes, {buffer}});
  }

  // A read that began before the version's first step sees it changed and reads again.
  void DropLocked(TileSlot* slot) {
    uint32_t version = slot->version.load(std::memory_order_relaxed);
    slot->version.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    uint8_t* texels = slot->texels.exchange(nullptr, std::memory_order_acq_rel);
    slot->version.store(version + 2, std::memory_order_release);
    slot->state.store(kEmpty, std::memory_order_release);
    bytes_ -= slot->bytes;
    // Kept even when memory for the list runs out: the buffer must stay readable.
    try {
      Keep(texels, slot->bytes);
    } catch (const std::bad_alloc&) {
    }
  }

  // The clock on a line of its own, which every read reads: beside the lock and the figures,
  // each load's writes to them would have every read on other threads miss for it.
  alignas(64) std::atomic<uint32_t> clock_{1};
  alignas(64) std::mutex lock_;
  std::vector<TileSlot*> held_;
  std::vector<std::pair<size_t, std::vector<uint8_t*>>> spare_;  // kept buffers, by their bytes
  int pictures_ = 0;
  size_t bytes_ = 0, peakBytes_ = 0;
  uint64_t misses_ = 0, drops_ = 0;
  DWORD countSlot_;
  std::vector<std::unique_ptr<LookupCount>> counts_;
};

TileCache* TheTileCache() {
  static TileCache cache;
  return &cache;
}

void TileCache::Figures(TextureCacheFigures* figures) {
  TileCache& cache = *TheTileCache();
  std::lock_guard<std::mutex> hold(cache.lock_);
  for (const std::unique_ptr<LookupCount>& count : cache.counts_)
    figures->lookups += count->lookups.load(std::memory_order_relaxed);
  figures->misses = cache.misses_;
  figures->drops = cache.drops_;
  figures->bytes = cache.bytes_;
  figures->peakBytes = cache.peakBytes_;
}

CachedPicture::CachedPicture(TileCache* cache, std::unique_ptr<TileLoader> loader,
                             const std::vector<LevelForm>& levels, int tileSize)
    : cache_(cache), loader_(std::move(loader)), tileSize_(tileSize) {
  for (const LevelForm& form : levels) {
    size_t bytes = size_t(tileSize) * tileSize * 4 * form.bytesPerValue;
    Level level{form.width,
                form.height,
                (form.width + tileSize - 1) / tileSize,
                (form.height + tileSize - 1) / tileSize,
                form.bytesPerValue,
                form.srgb,
                form.halves,
                nullptr};
    size_t count = size_t(level.tilesX) * level.tilesY;
    level.slots.reset(new TileSlot[count]);
    for (size_t i = 0; i < count; ++i) level.slots[i].bytes = bytes;
    levels_.push_back(std::move(level));
    AddLevel(form.width, form.height);
  }
  cache_->AddPicture();
}

CachedPicture::~CachedPicture() {
  for (Level& level : levels_)
    cache_->Forget(level.slots.get(), size_t(level.tilesX) * level.tilesY);
  cache_->RemovePicture();
}

AColor CachedPicture::Texel(int level, int x, int y) const {
  const Level& l = levels_[size_t(level)];
  int tx = x / tileSize_, ty = y / tileSize_;
  size_t at =
      (size_t(y - ty * tileSize_) * tileSize_ + size_t(x - tx * tileSize_)) * 4 * l.bytesPerValue;
  cache_->CountLookups(1);
  AColor c;
  return Read(l.slots[size_t(ty) * l.tilesX + tx], level, tx, ty, &at, 1, &c) ? c : kUnreadable;
}

void CachedPicture::Quad(int level, int x0, int x1, int y0, int y1, AColor out[4]) const {
  const Level& l = levels_[size_t(level)];
  int tx = x0 / tileSize_, ty = y0 / tileSize_;
  if (x1 / tileSize_ != tx || y1 / tileSize_ != ty) {
    TexelSource::Quad(level, x0, x1, y0, y1, out);
    return;
  }
  size_t texel = size_t(4) * l.bytesPerValue;
  size_t row0 = size_t(y0 - ty * tileSize_) * tileSize_,
         row1 = size_t(y1 - ty * tileSize_) * tileSize_;
  size_t col0 = size_t(x0 - tx * tileSize_), col1 = size_t(x1 - tx * tileSize_);
  const size_t at[4] = {(row0 + col0) * texel, (row0 + col1) * texel, (row1 + col0) * texel,
                        (row1 + col1) * texel};
  cache_->CountLookups(4);
  if (!Read(l.slots[size_t(ty) * l.tilesX + tx], level, tx, ty, at, 4, out))
    for (int i = 0; i < 4; ++i) out[i] = kUnreadable;
}

bool CachedPicture::Read(TileSlot& slot, int level, int tx, int ty, const size_t* at, int count,
                         AColor* out) const {
  const Level& l = levels_[size_t(level)];
  for (;;) {
    uint32_t version = slot.version.load(std::memory_order_acquire);
    const uint8_t* p = slot.texels.load(std::memory_order_acquire);
    if (p && !(version & 1)) {
      if (l.halves)
        for (int i = 0; i < count; ++i)
          _mm_storeu_ps(&out[i].r, FloatsOfHalves(reinterpret_cast<const uint16_t*>(p + at[i])));
      else
        for (int i = 0; i < count; ++i)
          out[i] = TextureImage::Decode(p + at[i], l.bytesPerValue, l.srgb);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (slot.version.load(std::memory_order_relaxed) != version) continue;
      uint32_t now = cache_->Clock();
      if (slot.lastUse.load(std::memory_order_relaxed) != now)
        slot.lastUse.store(now, std::memory_order_relaxed);
      return true;
    }
    if (slot.state.load(std::memory_order_acquire) == kFailed) return false;
    Load(slot, level, tx, ty);
  }
}

void CachedPicture::Preload(int level, int x, int y) const {
  TileSlot& slot = levels_[size_t(level)].slots[size_t(y) * levels_[size_t(level)].tilesX + x];
  Load(slot, level, x, y);
}

// One thread loads a slot; another that finds it loading lets it go on and looks again.
void CachedPicture::Load(TileSlot& slot, int level, int x, int y) const {
  int expected = kEmpty;
  if (!slot.state.compare_exchange_strong(expected, kLoading, std::memory_order_acq_rel)) {
    if (expected == kLoading) std::this_thread::yield();
    return;
  }
  uint8_t* buffer = cache_->TakeBuffer(slot.bytes);
  bool loaded = false;
  if (buffer) {
    std::fill(buffer, buffer + slot.bytes, uint8_t(0));
    try {
      loaded = loader_->Load(level, x, y, buffer);
    } catch (...) {
      loaded = false;
    }
  }
  if (!loaded) {
    if (buffer) cache_->GiveBack(buffer, slot.bytes);
    slot.state.store(kFailed, std::memory_order_release);
    return;
  }
  cache_->Hold(&slot, buffer);
}
