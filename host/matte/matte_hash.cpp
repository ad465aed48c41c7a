/*
 * Hashes a name to 32 bits and moves those bits between integer, float and hex text unchanged,
 * apart from the exponent adjustment in MatteIdBits.
 */
#include "matte_hash.h"

#include <cstdio>
#include <cstring>

namespace {

uint32_t Rotate(uint32_t v, int by) { return (v << by) | (v >> (32 - by)); }

uint32_t Scramble(uint32_t k) {
  k *= 0xcc9e2d51u;
  k = Rotate(k, 15);
  return k * 0x1b873593u;
}

}  // namespace

uint32_t MurmurHash3_32(const std::string& bytes, uint32_t seed) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t size = bytes.size(), blocks = size / 4;
  uint32_t h = seed;
  for (size_t i = 0; i < blocks; ++i, p += 4) {
    // Read byte by byte in little-endian order; the cast keeps a top byte of 0x80 or more out of
    // int's sign bit.
    uint32_t k = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
    h ^= Scramble(k);
    h = Rotate(h, 13) * 5 + 0xe6546b64u;
  }
  uint32_t tail = 0;
  // Up to three bytes remain at p: 7 bytes give one block and a tail of 3.
  switch (size & 3) {
    case 3:
      tail ^= uint32_t(p[2]) << 16;
      [[fallthrough]];
    case 2:
      tail ^= uint32_t(p[1]) << 8;
      [[fallthrough]];
    case 1:
      tail ^= p[0];
      h ^= Scramble(tail);
  }
  h ^= static_cast<uint32_t>(size);
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  return h ^ (h >> 16);
}

uint32_t MatteIdBits(const std::string& name) {
  uint32_t bits = MurmurHash3_32(name);
  uint32_t exponent = (bits >> 23) & 0xFF;
  // Bit 23 is the exponent's lowest, so 0 becomes 1 and 255 becomes 254, both normal floats.
  return exponent == 0 || exponent == 255 ? bits ^ (1u << 23) : bits;
}

float MatteIdFloat(const std::string& name) { return FloatOfBits(MatteIdBits(name)); }

float FloatOfBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint32_t BitsOfFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}
