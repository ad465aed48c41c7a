// PNG pictures, encoded in memory (png_encoding.h) and written through OutputFile, and read by
// stb_image.
#pragma once

#include <string>
#include <vector>

#include "exit_code.h"
#include "image.h"

// 8-bit pixels, `channels` (1 grey, 3 RGB, 4 RGBA) bytes each, row by row from the top.
struct Picture8 {
  int width = 0, height = 0, channels = 3;
  std::vector<unsigned char> bytes;

  Picture8() = default;
  Picture8(int w, int h, int c) : width(w), height(h), channels(c), bytes(size_t(w) * h * c, 0) {}
  unsigned char* At(int x, int y) { return &bytes[(size_t(y) * width + x) * channels]; }
};

// The linear image as sRGB bytes for people to look at, each channel clamped to 0..1 (alpha is
// kept linear). `channels` is 3 or 4.
Picture8 ToSrgb(const Image& image, int channels);

// False only when memory ran out.
bool EncodePng(const Picture8& picture, std::vector<unsigned char>* bytes);

[[nodiscard]] bool WritePng(const std::string& path, const Picture8& picture, Failure* failure);

// A PNG file with the channels it was written with. False with *failure ("path: reason", exit 1)
// when it cannot be read or is not a PNG picture.
[[nodiscard]] bool ReadPng(const std::string& path, Picture8* picture, Failure* failure);
