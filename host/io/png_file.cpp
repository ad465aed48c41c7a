#include "png_file.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "file_system.h"
#include "output_file.h"
#include "png_encoding.h"
#include "stb_image.h"
#include "windows_error.h"

namespace {

unsigned char Byte(float v) {
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 1.0f) return 255;
  return static_cast<unsigned char>(v * 255.0f + 0.5f);
}

float Srgb(float linear) {
  if (!(linear > 0.0f)) return 0.0f;
  return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

// Byte(Srgb(v)) from the 255 linear values where the byte steps up: a power for every channel
// of every pixel cost more than rendering the frame. The steps are found from those two
// functions themselves, so each byte is the one that they give. A float's top bits then name a
// bucket of values too narrow to hold two steps, so that a byte costs one look-up and one
// comparison.
class SrgbBytes {
 public:
  SrgbBytes() {
    rise_[0] = -INFINITY;
    for (int k = 1; k < 256; ++k) {
      // Positive floats order as their bit patterns: the first pattern in (0, 1] whose byte is
      // at least k.
      uint32_t lo = 0, hi = kOne;
      while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (Byte(Srgb(FloatOf(mid))) >= k)
          hi = mid;
        else
          lo = mid;
      }
      rise_[k] = FloatOf(hi);
    }
    rise_[256] = INFINITY;
    for (uint32_t b = 0; b <= kBuckets; ++b) {
      float start = FloatOf(b << kBucketShift);
      int k = 0;
      for (int step = 128; step > 0; step >>= 1)
        if (start >= rise_[k + step]) k += step;
      bucket_[b] = static_cast<unsigned char>(k);
      // The curve is flattest at 1, where a bucket spans under half a byte.
      assert(b == 0 || bucket_[b] - bucket_[b - 1] <= 1);
    }
  }

  unsigned char operator()(float linear) const {
    uint32_t bits = BitsOf(linear);
    if (bits < kOne) {
      int k = bucket_[bits >> kBucketShift];
      return static_cast<unsigned char>(k + (linear >= rise_[k + 1]));
    }
    // 1 and above, infinity among them; then NaN and the negatives, -0 too.
    return bits <= 0x7F800000u ? 255 : 0;
  }

 private:
  static constexpr uint32_t kOne = 0x3F800000u;  // 1.0f
  static constexpr int kBucketShift = 15;        // keeps 8 bits of the mantissa
  static constexpr uint32_t kBuckets = kOne >> kBucketShift;

  static float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  static uint32_t BitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
  }

  float rise_[257];  // rise_[k]: the least linear value whose byte is k or more
  unsigned char bucket_[kBuckets + 1];  // the byte at the start of each bucket
};

}  // namespace

Picture8 ToSrgb(const Image& image, int channels) {
  static const SrgbBytes srgb;
  Picture8 picture(image.width, image.height, channels);
  unsigned char* p = picture.bytes.data();
  for (const AColor& c : image.pixels) {
    p[0] = srgb(c.r);
    p[1] = srgb(c.g);
    p[2] = srgb(c.b);
    if (channels == 4) p[3] = Byte(c.a);
    p += channels;
  }
  return picture;
}

bool EncodePng(const Picture8& picture, std::vector<unsigned char>* bytes) {
  return EncodePngBytes(picture.bytes.data(), picture.width, picture.height, picture.channels,
                        bytes);
}

bool WritePng(const std::string& path, const Picture8& picture, Failure* failure) {
  std::vector<unsigned char> bytes;
  if (!EncodePng(picture, &bytes))
    return Fail(failure, ExitCode::kEnvironmentFailed, path + ": out of memory encoding the picture");
  return WriteWholeFile(path, bytes.data(), bytes.size(), failure);
}

bool ReadPng(const std::string& path, Picture8* picture, Failure* failure) {
  std::string bytes;
  DWORD code = 0;
  if (!ReadWholeFile(path, &bytes, &code))
    return Fail(
        failure,
        code == ERROR_NOT_ENOUGH_MEMORY ? ExitCode::kEnvironmentFailed : ExitCode::kInputWrong,
        path + ": cannot open the file: " + WindowsErrorText(code));
  int w = 0, h = 0, channels = 0;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  if (!stbi_info_from_memory(data, static_cast<int>(bytes.size()), &w, &h, &channels))
    return Fail(failure, ExitCode::kInputWrong, path + ": not a picture: " + stbi_failure_reason());
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(bytes.size()), &w, &h, &channels,
                                          channels);
  if (!pixels)
    return Fail(failure, ExitCode::kInputWrong,
                path + ": cannot decode the picture: " + stbi_failure_reason());
  *picture = Picture8(w, h, channels);
  std::copy(pixels, pixels + picture->bytes.size(), picture->bytes.begin());
  stbi_image_free(pixels);
  return true;
}
