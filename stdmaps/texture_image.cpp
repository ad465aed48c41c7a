#include "texture_image.h"

#include <windows.h>

#include <cmath>
#include <cstring>
#include <new>

#include "exr_reader.h"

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
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8Name.c_str(), -1, nullptr, 0);
  if (length <= 0) return false;
  std::wstring name(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8Name.c_str(), -1, &name[0], length);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < 0x40000000;
  DWORD got = 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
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

struct ByteTable {
  float values[256];
  ByteTable() {
    for (int i = 0; i < 256; ++i) values[i] = SrgbToLinear(i / 255.0f);
  }
};

const float* SrgbByteTable() {
  static const ByteTable table;
  return table.values;
}

}  // namespace

float SrgbToLinear(float v) {
  float a = std::fabs(v);
  float linear = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
  return v < 0 ? -linear : linear;
}

float TextureImage::Word(uint16_t v) const {
  float raw = v * (1.0f / 65535.0f);
  return srgb_ ? SrgbToLinear(raw) : raw;
}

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
  return Finish(ok, space);
}

bool TextureImage::Read(const std::string& name, const void* bytes, size_t size,
                        TextureColorSpace space, std::string* error) {
  *this = TextureImage();
  bool ok = false;
  try {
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
  bool auto8BitColour = bytesPerValue_ == 1 && channels_ >= 3;
  srgb_ = space == TextureColorSpace::kSrgb ||
          (space == TextureColorSpace::kAuto && auto8BitColour);
  byteToLinear_ = SrgbByteTable();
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
  void* pixels = wide ? static_cast<void*>(stbi_load_16_from_memory(data, size, &w, &h, &n, 4))
                      : static_cast<void*>(stbi_load_from_memory(data, size, &w, &h, &n, 4));
  if (!pixels) {
    *error = path + ": cannot decode the picture: " + stbi_failure_reason();
    return false;
  }
  bytesPerValue_ = wide ? 2 : 1;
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

bool TextureImage::ReadExr(const std::string& path, std::string* error) {
  ExrReader reader;
  Failure failure;
  if (!reader.Open(path, &failure) || !reader.CheckBlocks(&failure)) {
    *error = failure.message;
    return false;
  }
  const std::vector<ExrChannelInfo>& list = reader.Channels();
  auto find = [&](const char* name) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].name == name) return static_cast<int>(i);
    return -1;
  };
  // Where each of r, g, b and a comes from: a channel of the file, or -1 for 0 (1 for alpha).
  int from[4] = {find("R"), find("G"), find("B"), find("A")};
  int colour = (from[0] >= 0) + (from[1] >= 0) + (from[2] >= 0);
  if (colour == 0) {
    int grey = find("Y");
    if (grey < 0 && !list.empty()) grey = list[0].name == "A" && list.size() > 1 ? 1 : 0;
    if (grey < 0) {
      *error = path + ": it has no channel to read";
      return false;
    }
    from[0] = from[1] = from[2] = grey;
  }
  channels_ = (colour ? 3 : 1) + (from[3] >= 0);
  // The distinct channels decoded, and where each lands among the four.
  std::vector<int> decoded;
  int slotOf[4];
  for (int c = 0; c < 4; ++c) {
    slotOf[c] = -1;
    if (from[c] < 0) continue;
    for (size_t i = 0; i < decoded.size(); ++i)
      if (decoded[i] == from[c]) slotOf[c] = static_cast<int>(i);
    if (slotOf[c] < 0) {
      slotOf[c] = static_cast<int>(decoded.size());
      decoded.push_back(from[c]);
    }
  }
  bits_ = 16;
  for (int c : decoded)
    if (list[size_t(c)].type != ExrSampleType::kHalf) bits_ = 32;
  width_ = reader.Width();
  height_ = reader.Height();
  bytesPerValue_ = 4;
  bytes_.assign(size_t(width_) * height_ * 16, 0);
  float* texels = reinterpret_cast<float*>(bytes_.data());

  // A region of rows and columns decoded into buffers[i], `width` values a row, then spread.
  std::vector<std::vector<float>> buffers(decoded.size());
  std::vector<void*> to(decoded.size());
  auto spread = [&](int x0, int y0, int width, int rows) {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < width; ++x) {
        float* t = texels + (size_t(y0 + y) * width_ + x0 + x) * 4;
        size_t at = size_t(y) * width + x;
        for (int c = 0; c < 4; ++c) {
          if (slotOf[c] < 0) {
            t[c] = c == 3 ? 1.0f : 0.0f;
            continue;
          }
          const float* b = buffers[size_t(slotOf[c])].data() + at;
          if (list[size_t(decoded[size_t(slotOf[c])])].type == ExrSampleType::kUint) {
            uint32_t u;
            std::memcpy(&u, b, 4);
            t[c] = static_cast<float>(u);
          } else {
            t[c] = *b;
          }
        }
      }
  };
  auto prepare = [&](int width, int rows) {
    for (size_t i = 0; i < decoded.size(); ++i) {
      buffers[i].resize(size_t(width) * rows);
      to[i] = buffers[i].data();
    }
  };
  if (reader.Tiled()) {
    for (int ty = 0; ty < reader.TilesY(0); ++ty)
      for (int tx = 0; tx < reader.TilesX(0); ++tx) {
        int w = reader.TilePixelsX(0, tx), h = reader.TilePixelsY(0, ty);
        prepare(w, h);
        if (!reader.ReadTile(0, tx, ty, decoded, to, &failure)) {
          *error = failure.message;
          return false;
        }
        spread(tx * reader.TileWidth(), ty * reader.TileHeight(), w, h);
      }
  } else {
    for (int block = 0; block < reader.Blocks(); ++block) {
      prepare(width_, reader.BlockLines(block));
      if (!reader.ReadBlock(block, decoded, to, &failure)) {
        *error = failure.message;
        return false;
      }
      spread(0, reader.BlockFirstLine(block), width_, reader.BlockLines(block));
    }
  }
  return true;
}
