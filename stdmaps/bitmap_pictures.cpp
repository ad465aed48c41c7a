/*
 * Answers colour lookups from one picture or from a grid of UDIM tiles, stored row by row with
 * null slots for absent tiles. Read drops what was held, then fills one of the two; a failed read
 * leaves neither. Lookup picks the tile under the sample and passes gaps to NoteMissing.
 */
#include "bitmap_pictures.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "bitmap_manager.h"
#include "cached_pictures.h"
#include "udim_tiles.h"

namespace {

// The picture with its levels in the texture cache, or null when it cannot be read or held.
std::unique_ptr<const TexelSource> ReadPicture(const std::string& name, TextureColorSpace space) {
  return OpenCachedPicture(name, space);
}

}  // namespace

bool BitmapPictures::Read(const std::string& name, TextureColorSpace space) {
  Clear();
  if (!IsUdimName(name)) {
    single_ = ReadPicture(name, space);
    return !Empty();
  }
  std::vector<int> present;
  DWORD code = 0;
  if (!FindUdimTiles(name, &present, &code) || present.empty()) return false;
  try {
    name_ = name;
    noted_.reset(new std::atomic<bool>[kLastUdimTile - kFirstUdimTile + 1]());
    spanColumns_[0] = kUdimColumns;
    spanColumns_[1] = -1;
    spanRows_[0] = UdimRow(present.front());
    spanRows_[1] = UdimRow(present.back());
    for (int tile : present) {
      spanColumns_[0] = std::min(spanColumns_[0], UdimColumn(tile));
      spanColumns_[1] = std::max(spanColumns_[1], UdimColumn(tile));
    }
    // Relies on present being in ascending order: the last tile's row sizes the grid indexed
    // below.
    rows_ = UdimRow(present.back()) + 1;
    tiles_.resize(static_cast<size_t>(rows_) * kUdimColumns);
    for (int tile : present) {
      std::unique_ptr<const TexelSource>& slot =
          tiles_[static_cast<size_t>(UdimRow(tile)) * kUdimColumns + UdimColumn(tile)];
      slot = ReadPicture(UdimTileName(name, tile), space);
      if (!slot) {
        Clear();
        return false;
      }
    }
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  return true;
}

void BitmapPictures::Clear() {
  single_.reset();
  tiles_.clear();
  rows_ = 0;
  name_.clear();
  noted_.reset();
}

void BitmapPictures::NoteMissing(int column, int row) const {
  int tile = UdimTile(column, row);
  // The top row can run past kLastUdimTile, where noted_ has no flag.
  if (tile > kLastUdimTile) return;
  bool inSpan = column >= spanColumns_[0] && column <= spanColumns_[1] && row >= spanRows_[0] &&
                row <= spanRows_[1];
  // The exchange lets one thread report a tile, once per Read; gaps inside the span stay
  // unreported.
  if (!inSpan && !noted_[tile - kFirstUdimTile].exchange(true))
    TheManager->NoteMissingTile(name_.c_str(), tile);
}

AColor BitmapPictures::Lookup(const TextureLookup& how, const TextureFootprint& at) const {
  if (single_) return ::Lookup(*single_, how, at);
  double v = 1.0 - at.y;
  double column = std::floor(at.x), row = std::floor(v);
  // Negated so that NaN coordinates also end here, before the casts to integers.
  if (!(column >= 0 && column < kUdimColumns && row >= 0 && row <= UdimRow(kLastUdimTile)))
    return AColor(0, 0, 0, 0);
  const TexelSource* tile =
      row < rows_
          ? tiles_[static_cast<size_t>(row) * kUdimColumns + static_cast<size_t>(column)].get()
          : nullptr;
  if (!tile) {
    NoteMissing(static_cast<int>(column), static_cast<int>(row));
    return AColor(0, 0, 0, 0);
  }
  TextureLookup within = how;
  // Keeps a filter at the tile's edge from wrapping to its opposite side.
  within.wrap = TextureWrap::kClamp;
  TextureFootprint local = at;
  // For example, x 2.25 and y -0.5 give v 1.5, column 2 and row 1, so the tile is read at (0.25,
  // 0.5).
  local.x = at.x - column;
  local.y = at.y + row;
  return ::Lookup(*tile, within, local);
}
