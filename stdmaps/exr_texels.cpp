/*
 * Plans once which of a file's channels feed r, g, b and a, then interleaves the separately
 * decoded planes into texels by that plan. The caller decodes the channels in the order of
 * `decoded`, one buffer each, because slotOf indexes those buffers. The float and half outputs
 * share one loop and differ only in how a value is stored.
 */
#include "exr_texels.h"

#include <cstdint>
#include <cstring>

#include "half_floats.h"

bool ChooseExrTexelChannels(const std::vector<ExrChannelInfo>& list, ExrTexelChannels* out) {
  *out = ExrTexelChannels();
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
    // With channels A, Z the grey is Z (index 1); with A alone, A serves as both grey and alpha.
    if (grey < 0 && !list.empty()) grey = list[0].name == "A" && list.size() > 1 ? 1 : 0;
    if (grey < 0) return false;
    from[0] = from[1] = from[2] = grey;
  }
  out->channels = (colour ? 3 : 1) + (from[3] >= 0);
  for (int c = 0; c < 4; ++c) {
    if (from[c] < 0) continue;
    // A channel already listed shares its slot: Y alone gives decoded {Y} and slotOf {0, 0, 0,
    // -1}.
    for (size_t i = 0; i < out->decoded.size(); ++i)
      if (out->decoded[i] == from[c]) out->slotOf[c] = static_cast<int>(i);
    if (out->slotOf[c] < 0) {
      out->slotOf[c] = static_cast<int>(out->decoded.size());
      out->decoded.push_back(from[c]);
      out->uint.push_back(list[size_t(from[c])].type == ExrSampleType::kUint);
    }
  }
  out->bits = 16;
  // Channels not decoded don't count, so a float Z beside half R, G, B leaves bits at 16.
  for (int c : out->decoded)
    if (list[size_t(c)].type != ExrSampleType::kHalf) out->bits = 32;
  return true;
}

namespace {

// Each texel's four values to put(offset, value), with texel (x, y) at offset y * stride + x * 4.
template <typename Put>
void Spread(const ExrTexelChannels& how, const std::vector<std::vector<float>>& buffers, int width,
            int rows, size_t stride, Put put) {
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) {
      // The stride counts values, while the buffers are packed: with width 10 and stride 256,
      // texel (3, 2) goes from index 23 to offset 524.
      size_t t = size_t(y) * stride + size_t(x) * 4;
      size_t at = size_t(y) * width + x;
      for (int c = 0; c < 4; ++c) {
        int slot = how.slotOf[c];
        if (slot < 0) {
          put(t + c, c == 3 ? 1.0f : 0.0f);
          continue;
        }
        const float* b = buffers[size_t(slot)].data() + at;
        if (how.uint[size_t(slot)]) {
          uint32_t u;
          // The float buffer holds the uint's raw bits, so they are copied out before converting;
          // above 2^24 the conversion may round.
          std::memcpy(&u, b, 4);
          put(t + c, static_cast<float>(u));
        } else {
          put(t + c, *b);
        }
      }
    }
}

}  // namespace

void SpreadExrTexels(const ExrTexelChannels& how, const std::vector<std::vector<float>>& buffers,
                     int width, int rows, float* to, size_t stride) {
  Spread(how, buffers, width, rows, stride, [to](size_t at, float v) { to[at] = v; });
}

void SpreadExrHalves(const ExrTexelChannels& how, const std::vector<std::vector<float>>& buffers,
                     int width, int rows, uint16_t* to, size_t stride) {
  Spread(how, buffers, width, rows, stride, [to](size_t at, float v) { to[at] = HalfOf(v); });
}
