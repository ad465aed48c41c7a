// A tiled, mip-mapped OpenEXR written through the format's core library: one part of square
// tiles, every level of the mip-map (each side halved and rounded down, to 1 by 1), each tile
// ZIP-compressed. This is the layout the texture cache reads a tile at a time.
//
// The file appears whole or not at all: the library's bytes go through OutputFile, appended as
// it writes them and the offset table written again in place when the tiles are known.
#pragma once

#include <string>
#include <vector>

#include "exit_code.h"

struct TiledExrLevel {
  int width = 0, height = 0;
  std::vector<float> values;  // the channels of a texel together, texels row by row, top first
};

struct TiledExrPicture {
  // The channels of a texel in the order of the values: "R", "G", "B", "A", "Y", ...
  std::vector<std::string> channels;
  bool half = false;  // stored as half floats, else as 32-bit floats
  int tileSize = 64;
  // Level 0 first, then every level after it down to 1 by 1: each side is the one before
  // halved, rounded down, and at least 1.
  std::vector<TiledExrLevel> levels;
  // String attributes of the header, by name.
  std::vector<std::pair<std::string, std::string>> strings;
};

// Writes `picture` as the file `path` (UTF-8). False with *failure saying what and where: a
// picture whose levels are not that chain is the caller's fault (kInternalFault), a file that
// cannot be written the environment's.
bool WriteTiledExr(const std::string& path, const TiledExrPicture& picture, Failure* failure);
