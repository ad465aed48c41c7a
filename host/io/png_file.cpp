#include "png_file.h"

#include <cmath>

#include "output_file.h"
#include "stb_image_write.h"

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

}  // namespace

Picture8 ToSrgb(const Image& image, int channels) {
  Picture8 picture(image.width, image.height, channels);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const AColor& c = image.At(x, y);
      unsigned char* p = picture.At(x, y);
      p[0] = Byte(Srgb(c.r));
      p[1] = Byte(Srgb(c.g));
      p[2] = Byte(Srgb(c.b));
      if (channels == 4) p[3] = Byte(c.a);
    }
  }
  return picture;
}

bool EncodePng(const Picture8& picture, std::vector<unsigned char>* bytes) {
  bytes->clear();
  auto append = [](void* context, void* data, int size) {
    auto* to = static_cast<std::vector<unsigned char>*>(context);
    to->insert(to->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  };
  return stbi_write_png_to_func(append, bytes, picture.width, picture.height, picture.channels,
                                picture.bytes.data(), picture.width * picture.channels) != 0;
}

bool WritePng(const std::string& path, const Picture8& picture, std::string* error) {
  std::vector<unsigned char> bytes;
  if (!EncodePng(picture, &bytes)) return *error = path + ": out of memory encoding the picture", false;
  return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}
