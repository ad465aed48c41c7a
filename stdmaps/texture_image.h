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
    size_t at = (static_cast<size_t>(y) * width_ + x) * 4;
    if (bytesPerValue_ == 1) {
      const uint8_t* p = &bytes_[at];
      return AColor(Byte(p[0]), Byte(p[1]), Byte(p[2]), p[3] * (1.0f / 255.0f));
    }
    if (bytesPerValue_ == 2) {
      const uint16_t* p = reinterpret_cast<const uint16_t*>(bytes_.data()) + at;
      return AColor(Word(p[0]), Word(p[1]), Word(p[2]), p[3] * (1.0f / 65535.0f));
    }
    const float* p = reinterpret_cast<const float*>(bytes_.data()) + at;
    return AColor(p[0], p[1], p[2], p[3]);
  }

 private:
  float Byte(uint8_t v) const { return srgb_ ? byteToLinear_[v] : v * (1.0f / 255.0f); }
  float Word(uint16_t v) const;

  bool ReadExr(const std::string& path, std::string* error);
  bool Finish(bool read, TextureColorSpace space);
  bool ReadStb(const std::string& path, const void* bytes, size_t length, std::string* error);

  int width_ = 0, height_ = 0, channels_ = 0, bits_ = 0, bytesPerValue_ = 0;
  bool srgb_ = false;
  const float* byteToLinear_ = nullptr;  // the sRGB table of the 256 byte values
  std::vector<uint8_t> bytes_;           // four values a texel, of bytesPerValue_ each
};

// The sRGB transfer decoded, for values of any sign (mirrored below 0).
float SrgbToLinear(float v);
