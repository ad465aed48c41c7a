/*
 * Checks the mip-map chain, then takes the OpenEXR core library through a fixed order: describe
 * the part, write the header, encode the tiles level by level, finish, commit. The library's bytes
 * come back through WriteBytes, which uses the Sink to append to the OutputFile or overwrite in
 * it. Failures arrive as result codes, with any message left in lastError by OnError. Two local
 * guards release the encoder and then the context on an early return.
 */
#include "tiled_exr_writer.h"

#include <openexr.h>

#include <algorithm>
#include <cstring>

#include "output_file.h"

namespace {

// What WriteBytes knows of the file: `written` is the end of the appended bytes, and overwriting
// in place does not move it.
struct Sink {
  OutputFile* file;
  uint64_t written = 0;
};

// The library writes in order but for the offset table, which it writes again in place at the
// end; a gap (never seen) is filled with zeros so that every offset it gave stays true.
int64_t WriteBytes(exr_const_context_t, void* user, const void* buffer, uint64_t size,
                   uint64_t offset, exr_stream_error_func_ptr_t) {
  Sink* sink = static_cast<Sink*>(user);
  // With 1000 bytes written, 200 bytes at offset 300 end at 500 and are overwritten in place,
  // while 200 at offset 1000 are appended. 200 at offset 900 would straddle the end and are
  // refused below.
  if (offset + size <= sink->written)
    return sink->file->Overwrite(offset, buffer, size_t(size)) ? int64_t(size) : -1;
  if (offset < sink->written) return -1;
  static const char zeros[4096] = {};
  while (sink->written < offset) {
    size_t part = size_t(std::min<uint64_t>(sizeof zeros, offset - sink->written));
    if (!sink->file->Write(zeros, part)) return -1;
    sink->written += part;
  }
  if (!sink->file->Write(buffer, size_t(size))) return -1;
  sink->written += size;
  return int64_t(size);
}

// One per thread, so that pictures written on different threads do not mix their messages.
thread_local std::string lastError;

void OnError(exr_const_context_t, exr_result_t, const char* message) {
  lastError = message ? message : "";
}

// True for sizes such as 5 by 3, 2 by 1, 1 by 1. The exact count of values checked here is what
// lets the copying loop below index them without tests of its own.
bool LevelsAreAChain(const TiledExrPicture& picture) {
  if (picture.levels.empty() || picture.channels.empty() || picture.tileSize < 1) return false;
  for (size_t i = 0; i < picture.levels.size(); ++i) {
    const TiledExrLevel& l = picture.levels[i];
    if (l.width < 1 || l.height < 1 ||
        l.values.size() != size_t(l.width) * l.height * picture.channels.size())
      return false;
    if (i == 0) continue;
    const TiledExrLevel& before = picture.levels[i - 1];
    if (l.width != std::max(1, before.width / 2) || l.height != std::max(1, before.height / 2))
      return false;
  }
  const TiledExrLevel& last = picture.levels.back();
  return last.width == 1 && last.height == 1;
}

}  // namespace

bool WriteTiledExr(const std::string& path, const TiledExrPicture& picture, Failure* failure) {
  if (!LevelsAreAChain(picture))
    return Fail(failure, ExitCode::kInternalFault,
                path + ": the levels given are not a mip-map chain down to 1 by 1");
  OutputFile file(path);
  if (!file.Open()) return Fail(failure, ExitCode::kEnvironmentFailed, file.Error());
  Sink sink{&file};
  // A message left by an earlier call on this thread would otherwise be reported for this one.
  lastError.clear();

  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.error_handler_fn = &OnError;
  init.user_data = &sink;
  init.write_fn = &WriteBytes;
  exr_context_t ctx = nullptr;
  // With write_fn set the library's output goes to WriteBytes, not to a file that it opens itself.
  exr_result_t rv = exr_start_write(&ctx, path.c_str(), EXR_WRITE_FILE_DIRECTLY, &init);
  // Whatever fails below, the context goes and the temporary file with it.
  struct Finish {
    // Points at the variable, not the context, so setting ctx to null disarms the guard. It is
    // declared after file and sink and so runs before they go, since exr_finish may still write
    // through them.
    exr_context_t* ctx;
    ~Finish() {
      if (*ctx) exr_finish(ctx);
    }
  } finish{&ctx};
  // Reads rv by reference, so each caller must store the failing code there first. The file's own
  // error comes first, because the library knows only that its callback returned -1.
  auto libraryFailed = [&](const char* what) {
    if (file.Cause().size()) return Fail(failure, ExitCode::kEnvironmentFailed, file.Error());
    return Fail(failure, ExitCode::kInternalFault,
                path + ": " + what + ": " +
                    (lastError.size() ? lastError : exr_get_default_error_message(rv)));
  };
  if (rv != EXR_ERR_SUCCESS) {
    ctx = nullptr;
    return libraryFailed("cannot start the file");
  }

  const TiledExrLevel& top = picture.levels[0];
  int part = 0;
  exr_pixel_type_t type = picture.half ? EXR_PIXEL_HALF : EXR_PIXEL_FLOAT;
  // The chain stops at the first failure with its code in rv. Rounding down must agree with
  // LevelsAreAChain: rounding up would make level 1 of a 5 wide picture 3 wide, not 2.
  if ((rv = exr_add_part(ctx, "", EXR_STORAGE_TILED, &part)) != EXR_ERR_SUCCESS ||
      (rv = exr_initialize_required_attr_simple(ctx, part, top.width, top.height,
                                                EXR_COMPRESSION_ZIP)) != EXR_ERR_SUCCESS ||
      (rv = exr_set_tile_descriptor(ctx, part, uint32_t(picture.tileSize),
                                    uint32_t(picture.tileSize), EXR_TILE_MIPMAP_LEVELS,
                                    EXR_TILE_ROUND_DOWN)) != EXR_ERR_SUCCESS)
    return libraryFailed("cannot describe the picture");
  for (const std::string& name : picture.channels)
    if ((rv = exr_add_channel(ctx, part, name.c_str(), type, EXR_PERCEPTUALLY_LINEAR, 1, 1)) !=
        EXR_ERR_SUCCESS)
      return libraryFailed("cannot add a channel");
  for (const auto& s : picture.strings)
    if ((rv = exr_attr_set_string(ctx, part, s.first.c_str(), s.second.c_str())) != EXR_ERR_SUCCESS)
      return libraryFailed("cannot add an attribute");
  if ((rv = exr_write_header(ctx)) != EXR_ERR_SUCCESS)
    return libraryFailed("cannot write the header");

  // One tile's values, channel by channel, 4 bytes a value.
  const size_t count = picture.channels.size();
  const int tile = picture.tileSize;
  // Sized for a full tile and reused; a smaller edge tile fills only the front, with its rows
  // packed w values apart.
  std::vector<std::vector<float>> planes(count, std::vector<float>(size_t(tile) * tile));
  exr_encode_pipeline_t encode = EXR_ENCODE_PIPELINE_INITIALIZER;
  bool started = false;
  // Declared after Finish, so on an early return the encoder is destroyed while its context still
  // exists.
  struct Pipeline {
    exr_context_t ctx;
    exr_encode_pipeline_t* encode;
    bool* started;
    ~Pipeline() {
      if (*started) exr_encoding_destroy(ctx, encode);
    }
  } pipeline{ctx, &encode, &started};

  for (size_t level = 0; level < picture.levels.size(); ++level) {
    const TiledExrLevel& l = picture.levels[level];
    // Division rounded up: a level 100 wide with tiles of 64 has (100 + 63) / 64 = 2 columns, the
    // second only 100 - 64 = 36 wide.
    int tilesX = (l.width + tile - 1) / tile, tilesY = (l.height + tile - 1) / tile;
    for (int ty = 0; ty < tilesY; ++ty)
      for (int tx = 0; tx < tilesX; ++tx) {
        int w = std::min(tile, l.width - tx * tile), h = std::min(tile, l.height - ty * tile);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // In that second column, with 3 channels, x = 5 and y = 2 in the top row of tiles read
            // from (2 * 100 + 64 + 5) * 3 = 807 and go to 2 * 36 + 5 = 77 of each plane.
            const float* from =
                &l.values[((size_t(ty) * tile + y) * l.width + size_t(tx) * tile + x) * count];
            for (size_t c = 0; c < count; ++c) planes[c][size_t(y) * w + x] = from[c];
          }
        exr_chunk_info_t info;
        // A mip-map has the same level number in x and y, hence lv twice in the call.
        int lv = int(level);
        if ((rv = exr_write_tile_chunk_info(ctx, part, tx, ty, lv, lv, &info)) != EXR_ERR_SUCCESS)
          return libraryFailed("cannot place a tile");
        // The library sizes the tiles at the right and bottom edges by level 0's size at every
        // level: a level's own edge tiles are given their true size.
        info.width = w;
        info.height = h;
        // The size as stored in the file, not in planes: 36 by 64 texels of 3 half channels take
        // 13824 bytes.
        info.unpacked_size = uint64_t(w) * h * count * (picture.half ? 2 : 4);
        rv = started ? exr_encoding_update(ctx, part, &info, &encode)
                     : exr_encoding_initialize(ctx, part, &info, &encode);
        if (rv != EXR_ERR_SUCCESS) return libraryFailed("cannot encode a tile");
        started = true;
        for (int i = 0; i < encode.channel_count; ++i) {
          exr_coding_channel_info_t& c = encode.channels[i];
          // Matched by name because the library keeps channels sorted by name: R, G, B, A come
          // back as A, B, G, R.
          size_t index =
              size_t(std::find(picture.channels.begin(), picture.channels.end(), c.channel_name) -
                     picture.channels.begin());
          c.encode_from_ptr = reinterpret_cast<const uint8_t*>(planes[index].data());
          c.user_pixel_stride = 4;
          // Follows this tile's width, so the layout must be set again for each tile. The source
          // is always 32-bit floats; the pipeline converts them when the file stores halves.
          c.user_line_stride = 4 * w;
          c.user_bytes_per_element = 4;
          c.user_data_type = EXR_PIXEL_FLOAT;
        }
        // The routines are chosen from the types and strides just set, so this must come after the
        // loop above.
        if ((rv = exr_encoding_choose_default_routines(ctx, part, &encode)) != EXR_ERR_SUCCESS ||
            (rv = exr_encoding_run(ctx, part, &encode)) != EXR_ERR_SUCCESS)
          return libraryFailed("cannot write a tile");
      }
  }
  // The encoder must go before exr_finish frees its context; clearing `started` keeps the guard
  // from destroying it again.
  if (started) exr_encoding_destroy(ctx, &encode);
  started = false;
  // Finishing writes the offset table: only then is the file whole.
  exr_context_t done = ctx;
  // Disarms Finish, which would otherwise finish the same context a second time.
  ctx = nullptr;
  if ((rv = exr_finish(&done)) != EXR_ERR_SUCCESS) return libraryFailed("cannot finish the file");
  // Only after exr_finish, whose last writes still pass through the sink into this file.
  if (!file.Commit()) return Fail(failure, ExitCode::kEnvironmentFailed, file.Error());
  return true;
}
