/*
 * Decodes a picture file into one buffer of four values a texel, and reports a picture's facts
 * from its header without decoding texels. Both forms of Read empty the image, pass PNG and JPEG
 * bytes to ReadStb (a file that IsExr recognises goes to ReadExr), and end in Finish, which
 * settles the colour space or clears what a failed decode left. DescribePicture follows the same
 * colour space rules separately, so a change to them in Finish must be made there and in
 * DescribeExr too.
 */
#include "texture_image.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "mip_pyramid.h"

#include "bitmap_manager.h"
#include "exr_reader.h"
#include "exr_texels.h"

// Static: the host links this file too, beside its own copy of the library.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include "stb_image.h"

namespace {

// The file's bytes, by its UTF-8 name through the wide calls: the image library's own fopen
// would take the name in the ANSI code page and miss files named in other scripts.
bool ReadFileBytes(const std::string& utf8Name, std::string* bytes) {
  // The -1 has the terminating null counted and converted, so "a.png" gives a length of 6; zero
  // means the conversion failed.
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8Name.c_str(), -1, nullptr, 0);
  if (length <= 0) return false;
  std::wstring name(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8Name.c_str(), -1, &name[0], length);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  // The bound keeps the size within the DWORD of a single ReadFile call and, later, within the int
  // that the image library takes.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < 0x40000000;
  DWORD got = 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
    // An empty file counts as read, without taking the address of a first byte that isn't there; a
    // short read counts as a failure.
    ok = bytes->empty() ||
         (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr) &&
          got == bytes->size());
  }
  CloseHandle(file);
  return ok;
}

bool IsExr(const std::string& bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "\x76\x2f\x31\x01", 4) == 0;
}

// Saves a power function on each 8-bit colour read. Entry i is the linear value of i / 255, so
// entry 255 is 1.
struct ByteTable {
  float values[256];
  ByteTable() {
    for (int i = 0; i < 256; ++i) values[i] = SrgbToLinear(i / 255.0f);
  }
};

}  // namespace

// The table is built on the first call; the language makes that initialisation happen once even
// when several threads arrive together.
const float* TextureImage::SrgbBytes() {
  static const ByteTable table;
  return table.values;
}

float SrgbToLinear(float v) {
  float a = std::fabs(v);
  float linear = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
  return v < 0 ? -linear : linear;
}

float TextureImage::Word(uint16_t v, bool srgb) {
  float raw = v * (1.0f / 65535.0f);
  return srgb ? SrgbToLinear(raw) : raw;
}

// The bytes serve only to tell the format of an EXR, which ReadExr opens again by its path. A file
// that can't be read returns early, with the image already emptied.
bool TextureImage::Read(const std::string& path, TextureColorSpace space, std::string* error) {
  *this = TextureImage();
  bool ok = false;
  try {
    std::string bytes;
    if (!ReadFileBytes(path, &bytes)) {
      *error = path + ": cannot be read";
      return false;
    }
    ok = IsExr(bytes) ? ReadExr(path, error) : ReadStb(path, bytes.data(), bytes.size(), error);
  } catch (const std::bad_alloc&) {
    *error = path + ": not enough memory to hold the picture";
    ok = false;
  }
  // A failed decode passes through here as well: ReadExr sets the size and allocates the texels
  // before it reads them, and Finish clears those.
  return Finish(ok, space);
}

bool TextureImage::Read(const std::string& name, const void* bytes, size_t size,
                        TextureColorSpace space, std::string* error) {
  *this = TextureImage();
  bool ok = false;
  try {
    // ReadExr takes a path and not bytes, so such data is refused here by its signature.
    if (size >= 4 && std::memcmp(bytes, "\x76\x2f\x31\x01", 4) == 0)
      *error = name + ": an OpenEXR picture is read from a file only";
    else
      ok = ReadStb(name, bytes, size, error);
  } catch (const std::bad_alloc&) {
    *error = name + ": not enough memory to hold the picture";
  }
  return Finish(ok, space);
}

// Resolves the colour space once the texels are in; empties the image when `read` is false.
bool TextureImage::Finish(bool read, TextureColorSpace space) {
  if (!read) {
    *this = TextureImage();
    return false;
  }
  // The test uses the file's own channel count, not the four values held for each texel, so 8-bit
  // grey with alpha stays raw under auto.
  bool auto8BitColour = bytesPerValue_ == 1 && channels_ >= 3;
  srgb_ = space == TextureColorSpace::kSrgb ||
          (space == TextureColorSpace::kAuto && auto8BitColour);
  // Floats are converted here once, because Decode returns them as stored whatever its srgb flag;
  // bytes and words stay encoded and are converted at each read. Every fourth value is alpha and
  // is left alone.
  if (srgb_ && IsFloat()) {
    float* p = reinterpret_cast<float*>(bytes_.data());
    for (size_t i = 0; i < bytes_.size() / 4; ++i)
      if (i % 4 != 3) p[i] = SrgbToLinear(p[i]);
  }
  return true;
}

bool TextureImage::ReadStb(const std::string& path, const void* bytes, size_t length,
                           std::string* error) {
  if (length > 0x40000000u) {
    *error = path + ": a picture file of more than 1 GB";
    return false;
  }
  const stbi_uc* data = static_cast<const stbi_uc*>(bytes);
  int size = static_cast<int>(length);
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(data, size, &w, &h, &n)) {
    *error = path + ": not a PNG, JPEG or OpenEXR picture: " + stbi_failure_reason();
    return false;
  }
  bool wide = stbi_is_16_bit_from_memory(data, size) != 0;
  // Asking for 4 channels has the library fill out each texel while n still reports the file's
  // count: an 8-bit grey of 100 arrives as 100, 100, 100, 255 with n = 1.
  void* pixels = wide ? static_cast<void*>(stbi_load_16_from_memory(data, size, &w, &h, &n, 4))
                      : static_cast<void*>(stbi_load_from_memory(data, size, &w, &h, &n, 4));
  if (!pixels) {
    *error = path + ": cannot decode the picture: " + stbi_failure_reason();
    return false;
  }
  bytesPerValue_ = wide ? 2 : 1;
  // The pixels belong to the library and must be freed even if the copy runs out of memory; the
  // exception then goes on to Read, which turns it into an error message.
  try {
    const uint8_t* from = static_cast<const uint8_t*>(pixels);
    bytes_.assign(from, from + size_t(w) * h * 4 * bytesPerValue_);
  } catch (...) {
    stbi_image_free(pixels);
    throw;
  }
  stbi_image_free(pixels);
  width_ = w;
  height_ = h;
  channels_ = n;
  bits_ = 8 * bytesPerValue_;
  return true;
}

// Decodes level 0 into RGBA floats, tile by tile or block by block: prepare sizes the buffers, the
// reader fills them, and spread writes them to their place in the picture.
bool TextureImage::ReadExr(const std::string& path, std::string* error) {
  ExrReader reader;
  Failure failure;
  if (!reader.Open(path, &failure) || !reader.CheckBlocks(&failure)) {
    *error = failure.message;
    return false;
  }
  ExrTexelChannels how;
  if (!ChooseExrTexelChannels(reader.Channels(), &how)) {
    *error = path + ": it has no channel to read";
    return false;
  }
  channels_ = how.channels;
  bits_ = how.bits;
  width_ = reader.Width();
  height_ = reader.Height();
  bytesPerValue_ = 4;
  // Sixteen bytes a texel, four floats. The cast makes the product a size_t: 16384 x 16384 x 16
  // would overflow an int.
  bytes_.assign(size_t(width_) * height_ * 16, 0);
  float* texels = reinterpret_cast<float*>(bytes_.data());

  // A region of rows and columns decoded into buffers[i], `width` values a row, then spread.
  std::vector<std::vector<float>> buffers(how.decoded.size());
  std::vector<void*> to(how.decoded.size());
  // Strides are counted in floats: in a picture 100 wide, a region at x0 = 64, y0 = 1 starts at
  // (100 + 64) * 4 = 656.
  auto spread = [&](int x0, int y0, int width, int rows) {
    SpreadExrTexels(how, buffers, width, rows, texels + (size_t(y0) * width_ + x0) * 4,
                    size_t(width_) * 4);
  };
  // Must run before each read, since regions differ in size and a resize can move a buffer,
  // leaving the old pointer in `to` stale.
  auto prepare = [&](int width, int rows) {
    for (size_t i = 0; i < how.decoded.size(); ++i) {
      buffers[i].resize(size_t(width) * rows);
      to[i] = buffers[i].data();
    }
  };
  if (reader.Tiled()) {
    for (int ty = 0; ty < reader.TilesY(0); ++ty)
      for (int tx = 0; tx < reader.TilesX(0); ++tx) {
        int w = reader.TilePixelsX(0, tx), h = reader.TilePixelsY(0, ty);
        prepare(w, h);
        if (!reader.ReadTile(0, tx, ty, how.decoded, to, &failure)) {
          *error = failure.message;
          return false;
        }
        // The origin steps by the full tile size, while w and h are the tile's own extent.
        spread(tx * reader.TileWidth(), ty * reader.TileHeight(), w, h);
      }
  } else {
    for (int block = 0; block < reader.Blocks(); ++block) {
      prepare(width_, reader.BlockLines(block));
      if (!reader.ReadBlock(block, how.decoded, to, &failure)) {
        *error = failure.message;
        return false;
      }
      spread(0, reader.BlockFirstLine(block), width_, reader.BlockLines(block));
    }
  }
  return true;
}

namespace {

// The tiles of every level, each side halved and rounded down to 1, in tiles of `tile`.
void CountTiles(PictureFacts* facts) {
  // Needs width, height and tileSize set, each 1 or more. A 100 x 50 picture in tiles of 64 has 2
  // tiles at level 0 and one in each of 50 x 25, 25 x 12, 12 x 6, 6 x 3, 3 x 1 and 1 x 1: 7
  // levels, 8 tiles.
  facts->levels = 0;
  facts->tiles = 0;
  int w = facts->width, h = facts->height, t = facts->tileSize;
  for (;;) {
    ++facts->levels;
    // Rounds up, so a side of 65 texels takes two tiles of 64.
    facts->tiles += ((w + t - 1) / t) * ((h + t - 1) / t);
    if (w == 1 && h == 1) break;
    w = NextLevelSize(w);
    h = NextLevelSize(h);
  }
}

bool DescribeExr(const std::string& path, TextureColorSpace space, PictureFacts* facts,
                 std::string* error) {
  ExrReader reader;
  Failure failure;
  if (!reader.Open(path, &failure)) {
    *error = failure.message;
    return false;
  }
  ExrTexelChannels how;
  if (!ChooseExrTexelChannels(reader.Channels(), &how)) {
    *error = path + ": it has no channel to read";
    return false;
  }
  facts->format = "OpenEXR";
  facts->width = reader.Width();
  facts->height = reader.Height();
  facts->channels = how.channels;
  facts->bits = how.bits;
  facts->isFloat = true;
  // Auto means raw here, as in Finish, where floats never meet the 8-bit test.
  facts->srgb = space == TextureColorSpace::kSrgb;
  bool chain = reader.Tiled() && reader.Levels() > 1 &&
               reader.TileWidth() == reader.TileHeight() && reader.TileWidth() <= 1024;
  // Levels rounded up break the chain: a side of 5 must be followed by 2, not 3.
  for (int level = 1; chain && level < reader.Levels(); ++level)
    chain = reader.LevelWidth(level) == NextLevelSize(reader.LevelWidth(level - 1)) &&
            reader.LevelHeight(level) == NextLevelSize(reader.LevelHeight(level - 1));
  chain = chain && reader.LevelWidth(reader.Levels() - 1) == 1 &&
          reader.LevelHeight(reader.Levels() - 1) == 1;
  // A subsampled channel has fewer values than the level has texels, so such a file is decoded
  // whole.
  for (int c : how.decoded)
    if (reader.Channels()[size_t(c)].xSampling != 1 || reader.Channels()[size_t(c)].ySampling != 1)
      chain = false;
  facts->tiledMipmap = chain;
  // Otherwise tileSize keeps its default of 64.
  if (chain) facts->tileSize = reader.TileWidth();
  return true;
}

}  // namespace

bool DescribePicture(const std::string& name, TextureColorSpace space, PictureFacts* facts,
                     std::string* error) {
  *facts = PictureFacts();
  const void* held = nullptr;
  size_t heldSize = 0;
  // Declared outside the try block because `held` may point into it until the header has been
  // parsed.
  std::string bytes;
  try {
    // A picture in memory skips the EXR branch, so an EXR held there fails at the header check
    // below, just as the in-memory Read refuses it.
    if (name.empty() || !TheManager->FindMemoryFile(name.c_str(), &held, &heldSize)) {
      if (name.empty() || !ReadFileBytes(name, &bytes)) {
        *error = name + ": cannot be read";
        return false;
      }
      if (IsExr(bytes)) {
        if (!DescribeExr(name, space, facts, error)) return false;
        // Comes after DescribeExr, which may have replaced the tile size that the count depends
        // on.
        CountTiles(facts);
        return true;
      }
      held = bytes.data();
      heldSize = bytes.size();
    }
  } catch (const std::bad_alloc&) {
    *error = name + ": not enough memory to read the picture";
    return false;
  }
  const stbi_uc* data = static_cast<const stbi_uc*>(held);
  int size = static_cast<int>(std::min<size_t>(heldSize, 0x40000000u));
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(data, size, &w, &h, &n)) {
    *error = name + ": not a PNG, JPEG or OpenEXR picture: " + stbi_failure_reason();
    return false;
  }
  // PNG and JPEG are the only decoders built in, so a header the library accepted that isn't PNG
  // is JPEG.
  facts->format = heldSize >= 4 && std::memcmp(held, "\x89PNG", 4) == 0 ? "PNG" : "JPEG";
  facts->width = w;
  facts->height = h;
  facts->channels = n;
  facts->bits = stbi_is_16_bit_from_memory(data, size) ? 16 : 8;
  facts->srgb = space == TextureColorSpace::kSrgb ||
                (space == TextureColorSpace::kAuto && facts->bits == 8 && n >= 3);
  CountTiles(facts);
  return true;
}

// A 100 x 50 8-bit RGB PNG under auto reads "100 x 50 PNG, RGB of 8 bits, sRGB, 8 tiles of 64 x 64
// in 7 mip levels (decoded whole)". A channel count outside 0 to 4 falls back to the blank name,
// keeping the index in the table.
std::string PictureFactsText(const PictureFacts& f) {
  static const char* const kChannels[] = {"", "grey", "grey and alpha", "RGB", "RGBA"};
  std::string text = std::to_string(f.width) + " x " + std::to_string(f.height) + " " +
                     f.format + ", " + kChannels[f.channels < 0 || f.channels > 4 ? 0 : f.channels] +
                     " of " + std::to_string(f.bits) + (f.isFloat ? "-bit floats" : " bits") +
                     ", " + (f.srgb ? "sRGB" : "raw") + ", " + std::to_string(f.tiles) +
                     (f.tiles == 1 ? " tile of " : " tiles of ") + std::to_string(f.tileSize) +
                     " x " + std::to_string(f.tileSize) + " in " + std::to_string(f.levels) +
                     (f.levels == 1 ? " mip level" : " mip levels");
  return text + (f.tiledMipmap ? " (read a tile at a time)" : " (decoded whole)");
}
