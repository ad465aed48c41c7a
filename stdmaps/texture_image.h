// TextureImage: a picture file decoded whole for the Bitmap map, its values kept at the file's
// own precision (8 or 16 bits a channel, or floats beyond 0..1) and read as linear RGBA.
//
// PNG (8 and 16 bits) and JPEG come through the image library, OpenEXR (half, float or uint
// channels, scanline or tiled; level 0 of a mip-mapped file) through the host's EXR reader. An
// EXR's colour is its R, G and B channels (any missing one 0) or else its Y, or else its first
// channel as grey; its alpha the A channel, or 1.
//
// The colour space: sRGB values are decoded to linear when a texel is read (alpha never is);
// raw values are read as stored. Auto is sRGB for 8-bit RGB and RGBA pictures and raw for every
// other (8-bit grey, with or without alpha, 16-bit PNG and EXR), since those hold masks and data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "color.h"

// In the order of the Bitmap's `colorspace` words.
enum class TextureColorSpace { kAuto, kSrgb, kRaw };

class TextureImage {
 public:
  // Reads the file at `path` (UTF-8); false with *error naming the file and the fault, and the
  // image left empty.
  bool Read(const std::string& path, TextureColorSpace space, std::string* error);
  // The same from a file's bytes in memory, `name` naming it in *error; a PNG or JPEG only.
  bool Read(const std::string& name, const void* bytes, size_t size, TextureColorSpace space,
            std::string* error);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Channels() const { return channels_; }      // as the file has them: 1 to 4
  int BitsPerChannel() const { return bits_; }    // 8, 16 or 32 (float, half widened)
  bool IsFloat() const { return bytesPerValue_ == 4; }
  bool Srgb() const { return srgb_; }             // the colour space that `auto` resolved to

  // Texel (x, y), row 0 at the top, linear; x and y must lie in the image.
  AColor Texel(int x, int y) const {
    size_t at = (static_cast<size_t>(y) * width_ + x) * 4 * bytesPerValue_;
    return Decode(&bytes_[at], bytesPerValue_, srgb_);
  }

  // The values as held: four a texel of BytesPerValue() bytes each (bytes, 16-bit words or
  // floats), rows from the top; Decode reads a texel of them as Texel does.
  const uint8_t* Values() const { return bytes_.data(); }
  int BytesPerValue() const { return bytesPerValue_; }
  static AColor Decode(const uint8_t* p, int bytesPerValue, bool srgb) {
    if (bytesPerValue == 1) {
      const float* table = SrgbBytes();
      auto byte = [&](uint8_t v) { return srgb ? table[v] : v * (1.0f / 255.0f); };
      return AColor(byte(p[0]), byte(p[1]), byte(p[2]), p[3] * (1.0f / 255.0f));
    }
    if (bytesPerValue == 2) {
      const uint16_t* w = reinterpret_cast<const uint16_t*>(p);
      return AColor(Word(w[0], srgb), Word(w[1], srgb), Word(w[2], srgb), w[3] * (1.0f / 65535.0f));
    }
    const float* f = reinterpret_cast<const float*>(p);
    return AColor(f[0], f[1], f[2], f[3]);
  }

 private:
  static float Word(uint16_t v, bool srgb);
  static const float* SrgbBytes();  // the sRGB table of the 256 byte values

  bool ReadExr(const std::string& path, std::string* error);
  bool Finish(bool read, TextureColorSpace space);
  bool ReadStb(const std::string& path, const void* bytes, size_t length, std::string* error);

  int width_ = 0, height_ = 0, channels_ = 0, bits_ = 0, bytesPerValue_ = 0;
  bool srgb_ = false;
  std::vector<uint8_t> bytes_;           // four values a texel, of bytesPerValue_ each
};

// What a picture is, from its file's header, as the Bitmap reads it: for `host info`, the
// Bitmap's rollup and the texture cache, which holds it in square tiles at every mip level.
struct PictureFacts {
  const char* format = "";  // "PNG", "JPEG" or "OpenEXR"
  int width = 0, height = 0;
  int channels = 0;         // 1 to 4, as TextureImage::Channels
  int bits = 0;             // as TextureImage::BitsPerChannel
  bool isFloat = false;
  bool srgb = false;        // what the colour space asked for resolved to
  // A tiled OpenEXR whose levels are every mip level, each side halved and rounded down, in
  // square tiles: the cache reads it a tile at a time. Any other picture is decoded whole.
  bool tiledMipmap = false;
  int tileSize = 64, levels = 0, tiles = 0;  // as the cache holds the picture
};

// The facts of the picture `name` (one the host holds in memory by that name before a file)
// read as `space`; false with *error naming the file and the fault.
bool DescribePicture(const std::string& name, TextureColorSpace space, PictureFacts* facts,
                     std::string* error);
// "2048 x 2048, RGBA of 8 bits, sRGB, 1365 tiles of 64 x 64 in 12 mip levels (tiled file)".
std::string PictureFactsText(const PictureFacts& facts);

// The sRGB transfer decoded, for values of any sign (mirrored below 0).
float SrgbToLinear(float v);
