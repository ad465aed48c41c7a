// OpenEXR files read through the format's reference library (its core C library): the header
// first, with no pixel read, then chosen channels a block at a time. Each size the header gives
// is checked against the file and the memory bounds below before anything is allocated for it,
// and every block's place and leader are checked against the offset table before a pixel is
// decoded, so that a file that lies about its size is bad input (exit 1) and never an
// allocation of what it claims.
//
// One part of scanline or tiled blocks is read; multi-part and deep files are refused by Open.
// Pixels are read from scanline files a block at a time (ReadBlock) and from tiled files a tile
// at a time (ReadTile), at any level of a mip-mapped file; of a rip-mapped file, only the levels
// that halve both sizes alike are read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exit_code.h"

enum class ExrSampleType { kUint, kHalf, kFloat };

struct ExrChannelInfo {
  std::string name;
  ExrSampleType type;
  int xSampling = 1, ySampling = 1;
};

// A header attribute: its name, its type as the file names it ("string", "int", "box2i", ...)
// and, for a string, its bytes.
struct ExrAttributeInfo {
  std::string name;
  std::string type;
  std::string text;
};

// The most bytes one block may take unpacked (all of its channels, as the library inflates it),
// and the most that the channels asked for of one block may take decoded.
constexpr uint64_t kExrMaxBlockBytes = uint64_t(64) << 20;

class ExrReader {
 public:
  ExrReader();
  ~ExrReader();
  ExrReader(const ExrReader&) = delete;
  ExrReader& operator=(const ExrReader&) = delete;

  // Reads the header of `path` (UTF-8); false with *failure naming the file and the fault.
  [[nodiscard]] bool Open(const std::string& path, Failure* failure);

  const std::string& Path() const { return path_; }
  // The data window: its first pixel and its size, which Open has checked fit in an int each.
  int MinX() const { return minX_; }
  int MinY() const { return minY_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Tiled() const { return tiled_; }
  // "none", "zip", "piz", ...
  const std::string& Compression() const { return compression_; }
  // In the file's order (sorted by name).
  const std::vector<ExrChannelInfo>& Channels() const { return channels_; }
  // In the file's order; every attribute of the header, however many.
  const std::vector<ExrAttributeInfo>& Attributes() const { return attributes_; }

  // Scanline blocks: how many, and the lines each holds (the last may hold fewer).
  int Blocks() const { return blocks_; }
  int LinesPerBlock() const { return linesPerBlock_; }
  // The most bytes a block of the file unpacks to, as its header says: what a slot's decoding
  // takes about three times (the bytes as stored, unpacked and a scratch copy).
  uint64_t BlockBytes() const { return blockBytes_; }
  int BlockFirstLine(int block) const;  // as a row from the data window's top, 0 first
  int BlockLines(int block) const;

  // Checks every block's offset, leader and sizes against the file and kExrMaxBlockBytes, and
  // that no block claims more pixels than its compression can give from the bytes it has. False
  // with *failure naming the first block at fault. ReadBlock checks the same, so this is for a
  // reader that wants to refuse a lying file before it allocates for the whole picture.
  [[nodiscard]] bool CheckBlocks(Failure* failure);

  // Decodes `channels` (indexes into Channels(), each sampled 1 by 1) of scanline block `block`
  // into to[i]: BlockLines(block) rows of Width() 4-byte values, a row after the other, as
  // 32-bit floats for half and float channels and 32-bit unsigned ints for uint channels. The
  // other channels of the block are not decoded. False with *failure naming the block and the
  // fault; the values in to[] are then undefined.
  //
  // Blocks decode on several threads at once when each thread uses a slot of its own (from 0 to
  // the number given to SetSlots, 1 at first) and CheckBlocks has passed.
  [[nodiscard]] bool ReadBlock(int block, const std::vector<int>& channels,
                               const std::vector<void*>& to, Failure* failure, int slot = 0);

  // Tiled files: the tiles' size, the levels (1 for a file of one level; for a rip-map, the
  // levels both of whose sizes halve together) and each level's size and tiles.
  int TileWidth() const { return tileWidth_; }
  int TileHeight() const { return tileHeight_; }
  int Levels() const { return levels_; }
  int LevelWidth(int level) const;
  int LevelHeight(int level) const;
  int TilesX(int level) const { return (LevelWidth(level) + tileWidth_ - 1) / tileWidth_; }
  int TilesY(int level) const { return (LevelHeight(level) + tileHeight_ - 1) / tileHeight_; }
  // The pixels tile (x, y) of `level` holds: the tile size but at the level's right and bottom.
  int TilePixelsX(int level, int x) const;
  int TilePixelsY(int level, int y) const;
  // As ReadBlock, for tile (x, y) of `level`: TilePixelsY rows of TilePixelsX values to each
  // to[i]. Tiles decode on several threads at once when each uses a slot of its own.
  [[nodiscard]] bool ReadTile(int level, int x, int y, const std::vector<int>& channels,
                              const std::vector<void*>& to, Failure* failure, int slot = 0);
  void SetSlots(int slots);

  struct State;  // the library's context and a block's decoding state

 private:
  // Sets *failure to what the library said of `result` for the file (exit 1, or 4 when an
  // allocation really failed) and returns false.
  bool Refuse(Failure* failure, const std::string& what, int result) const;
  [[nodiscard]] bool BlockInfo(int block, Failure* failure);
  std::string BlockName(int block) const;  // "block 2 (lines 32 to 47)"
  [[nodiscard]] bool CheckChunk(const std::string& where, const void* chunkInfo,
                                Failure* failure) const;
  [[nodiscard]] bool CheckChannels(const std::vector<int>& channels, int width, int rows,
                                   Failure* failure) const;
  [[nodiscard]] bool Decode(const std::string& where, const void* chunkInfo, int width,
                            const std::vector<int>& channels, const std::vector<void*>& to,
                            Failure* failure, int slot);

  std::string path_;
  int minX_ = 0, minY_ = 0, width_ = 0, height_ = 0;
  bool tiled_ = false;
  std::string compression_;
  std::vector<ExrChannelInfo> channels_;
  std::vector<ExrAttributeInfo> attributes_;
  int blocks_ = 0, linesPerBlock_ = 1;
  uint64_t blockBytes_ = 0;
  int tileWidth_ = 0, tileHeight_ = 0, levels_ = 1;
  std::vector<int> levelWidths_, levelHeights_;
  std::unique_ptr<State> state_;
};
