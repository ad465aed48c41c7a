// How an OpenEXR file's channels make the Bitmap's linear RGBA texels: the colour is the R, G
// and B channels (any missing one 0), or else Y, or else the first channel (A only when it is
// the one) as grey; the alpha is the A channel, or 1. Uint channels read as their numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exr_reader.h"

struct ExrTexelChannels {
  std::vector<int> decoded;          // the file's channels to decode, each once
  std::vector<bool> uint;            // of each decoded channel, whether it holds uints
  int slotOf[4] = {-1, -1, -1, -1};  // r, g, b, a: an index into decoded, or -1
  int channels = 0;                  // 1 to 4: grey or colour, with or without alpha
  int bits = 0;                      // 16 when every channel decoded is half, else 32
};

// False when the file has no channel to read.
bool ChooseExrTexelChannels(const std::vector<ExrChannelInfo>& list, ExrTexelChannels* out);

// Decoded values (buffers[i] for decoded[i], `width` a row, `rows` rows) as RGBA floats at `to`,
// whose rows lie `stride` floats apart.
void SpreadExrTexels(const ExrTexelChannels& how, const std::vector<std::vector<float>>& buffers,
                     int width, int rows, float* to, size_t stride);
// As SpreadExrTexels, as halves (half_floats.h), of a file whose channels are all halves (bits
// 16), whose values a half holds.
void SpreadExrHalves(const ExrTexelChannels& how, const std::vector<std::vector<float>>& buffers,
                     int width, int rows, uint16_t* to, size_t stride);
