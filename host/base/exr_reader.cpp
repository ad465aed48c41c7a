/*
 * Opens an OpenEXR file through the library's context, copies its header into the reader's fields
 * and decodes chosen channels a block or tile at a time. Open builds a State, whose file handle
 * the library reads through callbacks. ReadBlock and ReadTile both check the request, have the
 * library read the chunk's leader, test its sizes with CheckChunk and pass it to Decode with the
 * pipeline of the caller's slot. Checked scanline leaders stay in State for later calls. The
 * library's last message and the allocation flag are kept per thread, and Refuse turns them into a
 * Failure.
 */
#include "exr_reader.h"

#include <windows.h>

#include <openexr.h>

#include <algorithm>
#include <cstdlib>

#include "utf8.h"
#include "windows_error.h"

namespace {

struct CompressionMethod {
  exr_compression_t id;
  const char* name;
  // The most bytes a block can unpack to from one byte of it (zlib's ceiling is 1032 to 1; RLE
  // gives 128 bytes from 2; PXR24 stores 3 bytes of a float; B44A a flat 4x4 block of halves in
  // 3 bytes); 0 where the method has no small ceiling.
  uint64_t mostPerByte;
};

// PXR24 drops one byte of four before zlib, so its ceiling is 1032 * 4 / 3 = 1376. A flat B44A
// block gives 16 halves, 32 bytes, from 3, and 32 / 3 is rounded up to 11. A new entry needs a
// true ceiling or 0: one set too low would make CheckChunk refuse good files.
const CompressionMethod kCompressions[] = {
    {EXR_COMPRESSION_NONE, "none", 1},   {EXR_COMPRESSION_RLE, "rle", 64},
    {EXR_COMPRESSION_ZIPS, "zips", 1032}, {EXR_COMPRESSION_ZIP, "zip", 1032},
    {EXR_COMPRESSION_PIZ, "piz", 0},     {EXR_COMPRESSION_PXR24, "pxr24", 1376},
    {EXR_COMPRESSION_B44, "b44", 11},    {EXR_COMPRESSION_B44A, "b44a", 11},
    {EXR_COMPRESSION_DWAA, "dwaa", 0},   {EXR_COMPRESSION_DWAB, "dwab", 0},
};

// Whether the library's last allocation on this thread failed: the library also says "out of
// memory" for sizes that damaged blocks claim, which are bad input, not a lack of memory.
thread_local bool allocationFailed = false;
// The library's message of its last failure on this thread.
thread_local std::string lastError;

// Given to the library as its allocator, so that a real malloc failure leaves a mark that Refuse
// can tell from a size the library itself turned down.
void* Allocate(size_t size) {
  void* p = std::malloc(size);
  if (!p) allocationFailed = true;
  return p;
}

void Free(void* p) { std::free(p); }

// Gives null for a method that is not in the table, which Open refuses. The pointer is into a
// constant table, so it stays valid.
const CompressionMethod* CompressionOf(exr_compression_t id) {
  for (const CompressionMethod& c : kCompressions)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace

// The library keeps this object's address as its user data, so a State must not move while its
// context lives. The reader holds it by pointer, and each Open makes a new one.
struct ExrReader::State {
  HANDLE file = INVALID_HANDLE_VALUE;
  int64_t size = 0;
  exr_context_t context = nullptr;
  // The file's ceiling from kCompressions; 0 turns off CheckChunk's ratio test.
  uint64_t mostPerByte = 0;
  // One leader for each scanline block, filled by BlockInfo. An entry may be used only once its
  // flag in blockChecked is true.
  std::vector<exr_chunk_info_t> blocks;
  // The flags are packed as bits, so two threads marking different blocks could write the same
  // byte. After CheckBlocks has passed, BlockInfo finds each flag set and writes nothing, which is
  // what lets ReadBlock run on several threads.
  std::vector<bool> blockChecked;
  // A block's decoding state for each slot, made on first use.
  struct Decoder {
    exr_decode_pipeline_t pipeline = EXR_DECODE_PIPELINE_INITIALIZER;
    // Set once the pipeline has been initialized: Decode then updates it instead, and the
    // destructor knows to destroy it.
    bool started = false;
  };
  // Held by pointer: a pipeline keeps pointers into itself, so it never moves.
  std::vector<std::unique_ptr<Decoder>> decoders;

  // Slot 0 exists from the start, so that ReadBlock and ReadTile work with their default slot
  // without a call to SetSlots.
  State() { decoders.push_back(std::make_unique<Decoder>()); }

  // The order matters: destroying a pipeline needs the context, and the context reads through the
  // file handle, so the handle is closed last. Each step is skipped for what Open did not get to
  // make.
  ~State() {
    for (std::unique_ptr<Decoder>& d : decoders)
      if (d->started) exr_decoding_destroy(context, &d->pipeline);
    if (context) exr_finish(&context);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }

  // Copies the text, as the message is needed later, when Refuse builds the Failure. A null
  // message leaves lastError empty, and Refuse then uses the library's default text for the result
  // code.
  static void OnError(exr_const_context_t, exr_result_t, const char* message) {
    lastError = message ? message : "";
  }

  static int64_t Size(exr_const_context_t, void* user) { return static_cast<State*>(user)->size; }

  // Reads up to `size` bytes at `offset` and returns how many it got: fewer at the end of the
  // file, -1 on an error. Each call names its own offset and does not rely on the handle's file
  // position, so threads decoding at once can share the handle.
  static int64_t Read(exr_const_context_t, void* user, void* buffer, uint64_t size,
                      uint64_t offset, exr_stream_error_func_ptr_t) {
    State* state = static_cast<State*>(user);
    int64_t done = 0;
    while (size > 0) {
      OVERLAPPED at = {};
      // The 64-bit offset goes in as two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      // ReadFile counts in 32 bits, so a larger request is read in parts of at most 1 GiB.
      DWORD part = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size), got = 0;
      if (!ReadFile(state->file, static_cast<char*>(buffer) + done, part, &got, &at)) {
        // With an explicit offset, a read that starts at or past the end fails with this code; it
        // is a short read, not an error.
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return -1;
      }
      // Without this, a read that succeeds with no bytes would repeat forever.
      if (got == 0) break;
      done += got;
      offset += got;
      size -= got;
    }
    return done;
  }
};

// Defined here, where State is complete: the unique_ptr to it cannot be destroyed where State is
// only declared.
ExrReader::ExrReader() = default;
ExrReader::~ExrReader() = default;

// Builds "path: what: reason", leaving out an empty `what`. It reads this thread's lastError and
// allocationFailed, so callers clear both before their library calls; otherwise a message from an
// earlier failure could be reported for this one.
bool ExrReader::Refuse(Failure* failure, const std::string& what, int result) const {
  std::string reason = !lastError.empty()
                           ? lastError
                           : exr_get_default_error_message(static_cast<exr_result_t>(result));
  // Both conditions are needed: the library's code alone may come from a damaged size, and the
  // flag alone does not say that this result came from it.
  ExitCode code = result == EXR_ERR_OUT_OF_MEMORY && allocationFailed
                      ? ExitCode::kEnvironmentFailed
                      : ExitCode::kInputWrong;
  return Fail(failure, code, path_ + ": " + what + (what.empty() ? "" : ": ") + reason);
}

bool ExrReader::Open(const std::string& path, Failure* failure) {
  // Everything a former Open left is dropped first, so a reader can be used for another file. The
  // old State goes with its slots, so SetSlots has to be called again after each Open.
  state_.reset();
  channels_.clear();
  attributes_.clear();
  tiled_ = false;
  blocks_ = 0;
  linesPerBlock_ = 1;
  blockBytes_ = 0;
  tileWidth_ = tileHeight_ = 0;
  levels_ = 1;
  levelWidths_.clear();
  levelHeights_.clear();
  path_ = path;
  state_ = std::make_unique<State>();
  lastError.clear();
  allocationFailed = false;
  auto fail = [&](const std::string& what) {
    return Fail(failure, ExitCode::kInputWrong, path + ": " + what);
  };
  state_->file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (state_->file == INVALID_HANDLE_VALUE)
    return fail("cannot open the file: " + WindowsErrorText(GetLastError()));
  LARGE_INTEGER size;
  if (!GetFileSizeEx(state_->file, &size))
    return fail("cannot read the file: " + WindowsErrorText(GetLastError()));
  state_->size = size.QuadPart;

  char magic[4] = {};
  // Checked before the library sees the file, so that another kind of file, or one shorter than 4
  // bytes, gets a plain message. Read ignores its context, which does not exist yet.
  if (State::Read(nullptr, state_.get(), magic, 4, 0, nullptr) != 4 ||
      std::string(magic, 4) != "\x76\x2f\x31\x01")
    return fail("not an OpenEXR file");

  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.error_handler_fn = &State::OnError;
  init.user_data = state_.get();
  init.read_fn = &State::Read;
  init.size_fn = &State::Size;
  init.alloc_fn = &Allocate;
  init.free_fn = &Free;
  // A block missing from the offset table is a fault of the file, not something to search for.
  init.flags = EXR_CONTEXT_FLAG_DISABLE_CHUNK_RECONSTRUCTION;
  // The library calls Read and Size from here on, so the handle and the size must already be in
  // State.
  exr_result_t rv = exr_start_read(&state_->context, path.c_str(), &init);
  if (rv != EXR_ERR_SUCCESS) {
    // Keeps State's destructor from finishing a context that was never opened.
    state_->context = nullptr;
    return Refuse(failure, "its header cannot be read", rv);
  }
  exr_context_t ctx = state_->context;

  int parts = 0;
  exr_storage_t storage = EXR_STORAGE_SCANLINE;
  if ((rv = exr_get_count(ctx, &parts)) != EXR_ERR_SUCCESS ||
      (rv = exr_get_storage(ctx, 0, &storage)) != EXR_ERR_SUCCESS)
    return Refuse(failure, "its header cannot be read", rv);
  if (parts != 1) return fail("a file of " + std::to_string(parts) + " parts: one part is read");
  if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED)
    return fail("a deep file: only flat pixels are read");
  tiled_ = storage == EXR_STORAGE_TILED;

  exr_attr_box2i_t window;
  exr_compression_t compression;
  if ((rv = exr_get_data_window(ctx, 0, &window)) != EXR_ERR_SUCCESS ||
      (rv = exr_get_compression(ctx, 0, &compression)) != EXR_ERR_SUCCESS)
    return Refuse(failure, "its header cannot be read", rv);
  // The library refuses windows near the ends of an int, so these fit.
  int64_t width = int64_t(window.max.x) - window.min.x + 1;
  // Both ends of the window belong to it, hence the 1: from -5 to 10 is 16 pixels. The sum is done
  // in 64 bits because the difference of two ints can exceed an int.
  int64_t height = int64_t(window.max.y) - window.min.y + 1;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
    return fail("its data window is empty or too large");
  minX_ = window.min.x;
  minY_ = window.min.y;
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  const CompressionMethod* known = CompressionOf(compression);
  if (!known) return fail("an unknown compression (" + std::to_string(compression) + ")");
  compression_ = known->name;
  state_->mostPerByte = known->mostPerByte;

  const exr_attr_chlist_t* list = nullptr;
  if ((rv = exr_get_channels(ctx, 0, &list)) != EXR_ERR_SUCCESS)
    return Refuse(failure, "its channels cannot be read", rv);
  for (int i = 0; i < list->num_channels; ++i) {
    const exr_attr_chlist_entry_t& e = list->entries[i];
    ExrChannelInfo channel;
    channel.name.assign(e.name.str, e.name.length);
    channel.type = e.pixel_type == EXR_PIXEL_UINT   ? ExrSampleType::kUint
                   : e.pixel_type == EXR_PIXEL_HALF ? ExrSampleType::kHalf
                                                    : ExrSampleType::kFloat;
    // A subsampled channel is listed like the others and refused by CheckChannels when asked for,
    // so a file that has one can still be opened for its other channels.
    channel.xSampling = e.x_sampling;
    channel.ySampling = e.y_sampling;
    channels_.push_back(std::move(channel));
  }

  int32_t count = 0;
  if ((rv = exr_get_attribute_count(ctx, 0, &count)) != EXR_ERR_SUCCESS)
    return Refuse(failure, "its attributes cannot be read", rv);
  for (int32_t i = 0; i < count; ++i) {
    const exr_attribute_t* a = nullptr;
    if ((rv = exr_get_attribute_by_index(ctx, 0, EXR_ATTR_LIST_FILE_ORDER, i, &a)) !=
        EXR_ERR_SUCCESS)
      return Refuse(failure, "its attributes cannot be read", rv);
    ExrAttributeInfo attribute;
    attribute.name.assign(a->name, a->name_length);
    attribute.type.assign(a->type_name, a->type_name_length);
    // Other types keep an empty text; their name and type are still listed.
    if (a->type == EXR_ATTR_STRING && a->string && a->string->str)
      attribute.text.assign(a->string->str, a->string->length);
    attributes_.push_back(std::move(attribute));
  }

  if (!tiled_) {
    int32_t chunks = 0, lines = 0;
    if ((rv = exr_get_chunk_count(ctx, 0, &chunks)) != EXR_ERR_SUCCESS ||
        (rv = exr_get_scanlines_per_chunk(ctx, 0, &lines)) != EXR_ERR_SUCCESS)
      return Refuse(failure, "its blocks cannot be counted", rv);
    // The block count must be the height divided by the lines per block, rounded up: 100 lines in
    // blocks of 16 need (100 + 15) / 16 = 7. BlockFirstLine and BlockLines rely on it, since a
    // surplus block would start past the last line.
    if (lines <= 0 || chunks != (int64_t(height_) + lines - 1) / lines)
      return fail("its " + std::to_string(chunks) + " blocks of " + std::to_string(lines) +
                  " lines do not make " + std::to_string(height_) + " lines");
    // The offset table, 8 bytes a block, lies within the file.
    if (uint64_t(chunks) * 8 > uint64_t(state_->size))
      return fail("its " + std::to_string(chunks) + " blocks need an offset table larger than "
                  "the file (" + std::to_string(state_->size) + " bytes)");
    if ((rv = exr_get_chunk_unpacked_size(ctx, 0, &blockBytes_)) != EXR_ERR_SUCCESS)
      return Refuse(failure, "its blocks' size cannot be read", rv);
    blocks_ = chunks;
    linesPerBlock_ = lines;
    // Sized only after the count has been held against the file's size, so a false count cannot
    // make this allocation large.
    state_->blocks.resize(size_t(chunks));
    state_->blockChecked.assign(size_t(chunks), false);
  } else {
    uint32_t tileX = 0, tileY = 0;
    exr_tile_level_mode_t levelMode;
    exr_tile_round_mode_t roundMode;
    int32_t levelsX = 0, levelsY = 0;
    if ((rv = exr_get_tile_descriptor(ctx, 0, &tileX, &tileY, &levelMode, &roundMode)) !=
            EXR_ERR_SUCCESS ||
        (rv = exr_get_tile_levels(ctx, 0, &levelsX, &levelsY)) != EXR_ERR_SUCCESS)
      return Refuse(failure, "its tiles cannot be read", rv);
    if (tileX == 0 || tileY == 0 || tileX > 65536 || tileY > 65536)
      return fail("tiles of " + std::to_string(tileX) + " by " + std::to_string(tileY) +
                  " pixels: from 1 to 65536 each are read");
    tileWidth_ = static_cast<int>(tileX);
    tileHeight_ = static_cast<int>(tileY);
    // Levels are read with the same index both ways, so the shorter direction sets the limit: a
    // rip-map with 5 by 3 levels gives 3.
    levels_ = levelMode == EXR_TILE_ONE_LEVEL ? 1 : std::min(levelsX, levelsY);
    if (levels_ < 1 || levels_ > 32) return fail("its " + std::to_string(levels_) + " levels");
    for (int level = 0; level < levels_; ++level) {
      int32_t w = 0, h = 0;
      if ((rv = exr_get_level_sizes(ctx, 0, level, level, &w, &h)) != EXR_ERR_SUCCESS)
        return Refuse(failure, "the size of level " + std::to_string(level) + " cannot be read",
                      rv);
      levelWidths_.push_back(w);
      levelHeights_.push_back(h);
    }
    // The offset table, 8 bytes a tile, lies within the file.
    uint64_t tiles = 0;
    // TilesX and TilesY use the level sizes gathered just above, so this needs its own pass after
    // them. Of a rip-map, only the levels that can be read are counted.
    for (int level = 0; level < levels_; ++level)
      tiles += uint64_t(TilesX(level)) * uint64_t(TilesY(level));
    if (tiles * 8 > uint64_t(state_->size))
      return fail("its " + std::to_string(tiles) + " tiles need an offset table larger than "
                  "the file (" + std::to_string(state_->size) + " bytes)");
  }
  return true;
}

// A level that does not exist has size 0, which makes TilesX give 0 tiles, so that no tile index
// is valid in it.
int ExrReader::LevelWidth(int level) const {
  return level >= 0 && size_t(level) < levelWidths_.size() ? levelWidths_[size_t(level)] : 0;
}

int ExrReader::LevelHeight(int level) const {
  return level >= 0 && size_t(level) < levelHeights_.size() ? levelHeights_[size_t(level)] : 0;
}

// A level 100 pixels wide in tiles of 64 has 2 tiles: tile 0 holds 64 pixels and tile 1 holds
// min(64, 100 - 64) = 36. `x` must be below TilesX(level), or the result is zero or negative.
int ExrReader::TilePixelsX(int level, int x) const {
  return std::min(tileWidth_, LevelWidth(level) - x * tileWidth_);
}

int ExrReader::TilePixelsY(int level, int y) const {
  return std::min(tileHeight_, LevelHeight(level) - y * tileHeight_);
}

int ExrReader::BlockFirstLine(int block) const { return block * linesPerBlock_; }

int ExrReader::BlockLines(int block) const {
  int first = BlockFirstLine(block);
  return height_ - first < linesPerBlock_ ? height_ - first : linesPerBlock_;
}

std::string ExrReader::BlockName(int block) const {
  return "block " + std::to_string(block) + " (lines " + std::to_string(BlockFirstLine(block)) +
         " to " + std::to_string(BlockFirstLine(block) + BlockLines(block) - 1) + ")";
}

// Reads and checks a block's leader once, then answers from the flag. The caller makes sure that
// `block` is in range, as the vectors are indexed without a test.
bool ExrReader::BlockInfo(int block, Failure* failure) {
  if (tiled_) return Fail(failure, ExitCode::kInputWrong, path_ + ": tiled pixels are not read");
  if (state_->blockChecked[size_t(block)]) return true;
  std::string where = BlockName(block);
  lastError.clear();
  allocationFailed = false;
  exr_chunk_info_t& info = state_->blocks[size_t(block)];
  exr_result_t rv = exr_read_scanline_chunk_info(state_->context, 0,
                                                 minY_ + BlockFirstLine(block), &info);
  if (rv != EXR_ERR_SUCCESS) return Refuse(failure, where, rv);
  if (!CheckChunk(where, &info, failure)) return false;
  // Marked only after both checks pass, so a block at fault is read and refused again on the next
  // call.
  state_->blockChecked[size_t(block)] = true;
  return true;
}

// Tests a leader's sizes before anything is decoded from it. The leader comes as a plain pointer
// so that the header needs none of the library's types.
bool ExrReader::CheckChunk(const std::string& where, const void* chunkInfo,
                           Failure* failure) const {
  const exr_chunk_info_t& info = *static_cast<const exr_chunk_info_t*>(chunkInfo);
  auto fail = [&](const std::string& what) {
    return Fail(failure, ExitCode::kInputWrong, path_ + ": " + where + ": " + what);
  };
  if (info.unpacked_size > kExrMaxBlockBytes)
    return fail("it unpacks to " + std::to_string(info.unpacked_size) +
                " bytes, more than the " + std::to_string(kExrMaxBlockBytes) +
                " a block may take");
  // A zip block of 100 bytes may claim at most 1032 * 100 + 64 = 103264 bytes; the 64 leaves room
  // for very small blocks. Methods with a ceiling of 0 are held only to kExrMaxBlockBytes.
  if (state_->mostPerByte && info.unpacked_size > state_->mostPerByte * info.packed_size + 64)
    return fail("its " + std::to_string(info.packed_size) + " bytes cannot hold the " +
                std::to_string(info.unpacked_size) + " bytes of its pixels in " + compression_ +
                " compression: the header claims more pixels than the file holds");
  return true;
}

// Stops at the first block at fault. A tiled file has blocks_ at 0, so this passes without looking
// at a tile; ReadTile checks each tile's leader as it reads it.
bool ExrReader::CheckBlocks(Failure* failure) {
  for (int block = 0; block < blocks_; ++block)
    if (!BlockInfo(block, failure)) return false;
  return true;
}

// Adds slots and never removes any. It needs an Open before it, and must not run while threads
// decode, because growing the vector can move the pointers they look up.
void ExrReader::SetSlots(int slots) {
  while (int(state_->decoders.size()) < slots)
    state_->decoders.push_back(std::make_unique<State::Decoder>());
}

bool ExrReader::CheckChannels(const std::vector<int>& channels, int width, int rows,
                              Failure* failure) const {
  // Each value takes 4 bytes decoded, even a half: 4 channels of 4096 by 1024 pixels make exactly
  // 64 MiB and pass, and one more row is refused.
  uint64_t decoded = uint64_t(channels.size()) * uint64_t(width) * uint64_t(rows) * 4;
  if (decoded > kExrMaxBlockBytes)
    return Fail(failure, ExitCode::kInputWrong,
                path_ + ": " + std::to_string(channels.size()) + " channels of " +
                    std::to_string(width) + " by " + std::to_string(rows) +
                    " pixels take more than the " + std::to_string(kExrMaxBlockBytes) +
                    " bytes a block may decode to");
  for (int c : channels)
    if (c < 0 || size_t(c) >= channels_.size() || channels_[size_t(c)].xSampling != 1 ||
        channels_[size_t(c)].ySampling != 1)
      return Fail(failure, ExitCode::kInputWrong,
                  path_ + ": channel " +
                      (c >= 0 && size_t(c) < channels_.size() ? channels_[size_t(c)].name
                                                              : std::to_string(c)) +
                      " is subsampled: only channels of every pixel are read");
  return true;
}

bool ExrReader::ReadBlock(int block, const std::vector<int>& channels,
                          const std::vector<void*>& to, Failure* failure, int slot) {
  // A wrong request is the caller's mistake, not the file's, hence the internal fault. The block
  // test comes before state_ is used: a reader that was never opened has 0 blocks and is refused
  // there.
  if (tiled_ || block < 0 || block >= blocks_ || channels.size() != to.size() || slot < 0 ||
      size_t(slot) >= state_->decoders.size())
    return Fail(failure, ExitCode::kInternalFault,
                path_ + ": block " + std::to_string(block) + " asked for wrongly");
  if (!BlockInfo(block, failure)) return false;
  if (!CheckChannels(channels, width_, BlockLines(block), failure)) return false;
  return Decode(BlockName(block), &state_->blocks[size_t(block)], width_, channels, to, failure,
                slot);
}

bool ExrReader::ReadTile(int level, int x, int y, const std::vector<int>& channels,
                         const std::vector<void*>& to, Failure* failure, int slot) {
  std::string where = "tile (" + std::to_string(x) + ", " + std::to_string(y) + ") of level " +
                      std::to_string(level);
  if (!tiled_ || level < 0 || level >= levels_ || x < 0 || x >= TilesX(level) || y < 0 ||
      y >= TilesY(level) || channels.size() != to.size() || slot < 0 ||
      size_t(slot) >= state_->decoders.size())
    return Fail(failure, ExitCode::kInternalFault, path_ + ": " + where + " asked for wrongly");
  if (!CheckChannels(channels, TilePixelsX(level, x), TilePixelsY(level, y), failure))
    return false;
  lastError.clear();
  allocationFailed = false;
  // Kept on the stack, unlike a scanline block's leader, so threads reading different tiles share
  // no record; the leader is read and checked anew on each call.
  exr_chunk_info_t info;
  exr_result_t rv = exr_read_tile_chunk_info(state_->context, 0, x, y, level, level, &info);
  if (rv != EXR_ERR_SUCCESS) return Refuse(failure, where, rv);
  if (!CheckChunk(where, &info, failure)) return false;
  // The caller sizes its buffers by TilePixelsX and TilePixelsY, so a tile of another size could
  // be written past their end.
  if (int(info.width) != TilePixelsX(level, x) || int(info.height) != TilePixelsY(level, y))
    return Fail(failure, ExitCode::kInputWrong, path_ + ": " + where + ": its size differs");
  return Decode(where, &info, TilePixelsX(level, x), channels, to, failure, slot);
}

// Runs one checked chunk through the slot's pipeline. Two threads must not use the same slot at
// once, as the pipeline holds the state of the chunk being decoded.
bool ExrReader::Decode(const std::string& where, const void* chunkInfo, int width,
                       const std::vector<int>& channels, const std::vector<void*>& to,
                       Failure* failure, int slot) {
  lastError.clear();
  allocationFailed = false;
  const exr_chunk_info_t& info = *static_cast<const exr_chunk_info_t*>(chunkInfo);
  State::Decoder& decoder = *state_->decoders[size_t(slot)];
  exr_decode_pipeline_t& decode = decoder.pipeline;
  // The first chunk of a slot initializes its pipeline; later ones update it, which lets it reuse
  // what it has set up.
  exr_result_t rv = decoder.started
                        ? exr_decoding_update(state_->context, 0, &info, &decode)
                        : exr_decoding_initialize(state_->context, 0, &info, &decode);
  if (rv != EXR_ERR_SUCCESS) return Refuse(failure, where, rv);
  decoder.started = true;
  // The indexes were checked against channels_, so the pipeline's array must have the same length
  // before it is indexed with them.
  if (decode.channel_count != static_cast<int>(channels_.size()))
    return Fail(failure, ExitCode::kInputWrong, path_ + ": " + where + ": its channels differ");
  // A reused pipeline may still point to the buffers of its last chunk. Null makes the library
  // skip a channel, so those not asked for are left alone.
  for (int i = 0; i < decode.channel_count; ++i) decode.channels[i].decode_to_ptr = nullptr;
  for (size_t i = 0; i < channels.size(); ++i) {
    exr_coding_channel_info_t& c = decode.channels[channels[i]];
    // A channel has one destination: an index listed twice fills only the last of its buffers.
    c.decode_to_ptr = static_cast<uint8_t*>(to[i]);
    c.user_pixel_stride = 4;
    // Fits an int, because CheckChannels has already bounded the whole decoded chunk to 64 MiB.
    c.user_line_stride = 4 * width;
    c.user_bytes_per_element = 4;
    // Halves are widened to floats by the library, while uints stay as they are, since a float
    // cannot hold every 32-bit integer.
    c.user_data_type = c.data_type == EXR_PIXEL_UINT ? EXR_PIXEL_UINT : EXR_PIXEL_FLOAT;
  }
  // Comes after the channels are filled in, since the library picks its routines by their types
  // and strides, and is repeated for each chunk because a reused pipeline may now have other
  // channels.
  if ((rv = exr_decoding_choose_default_routines(state_->context, 0, &decode)) !=
          EXR_ERR_SUCCESS ||
      (rv = exr_decoding_run(state_->context, 0, &decode)) != EXR_ERR_SUCCESS)
    return Refuse(failure, where, rv);
  return true;
}
