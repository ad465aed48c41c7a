// Half floats (1 sign bit, 5 exponent bits, 10 mantissa bits), as OpenEXR stores them: the
// texture cache holds the tiles of a file of halves in them, 8 bytes a texel where floats take
// 16, so that a lookup's texels take half the memory traffic and the budget holds twice the
// tiles. Both conversions are exact for every value that a half can hold, infinities and NaNs
// with their payloads included, so that a tile of halves reads the floats its file decodes to.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

// The half that holds x, which must be a value a half can hold (a half widened to a float).
inline uint16_t HalfOf(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  uint32_t exponent = (bits >> 23) & 0xFFu, mantissa = bits & 0x007FFFFFu;
  if (exponent == 0xFF) return sign | 0x7C00u | static_cast<uint16_t>(mantissa >> 13);
  if (exponent >= 113)  // normal: the exponent's bias goes from 127 to 15
    return sign | static_cast<uint16_t>(((exponent - 112) << 10) | (mantissa >> 13));
  // Below 2^-14, a half holds whole multiples of 2^-24: exact, for a value a half can hold.
  float magnitude;
  bits &= 0x7FFFFFFFu;
  std::memcpy(&magnitude, &bits, sizeof magnitude);
  return sign | static_cast<uint16_t>(magnitude * 16777216.0f);
}

// The four halves at p as floats, at once. Integer steps but for one subtraction of normal
// floats, so that no denormal float is made or read: the result does not depend on whether
// the processor flushes them.
inline __m128 FloatsOfHalves(const uint16_t* p) {
  __m128i h =
      _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  const __m128i exponentMask = _mm_set1_epi32(0x0F800000), rebias = _mm_set1_epi32(112 << 23);
  __m128i bits = _mm_slli_epi32(_mm_and_si128(h, _mm_set1_epi32(0x7FFF)), 13);
  __m128i exponent = _mm_and_si128(bits, exponentMask);
  bits = _mm_add_epi32(bits, rebias);
  // Infinity and NaN: the exponent goes on up to all ones.
  bits = _mm_add_epi32(bits, _mm_and_si128(_mm_cmpeq_epi32(exponent, exponentMask), rebias));
  // Zero and denormals: 2^-14 with the mantissa below it, less 2^-14.
  __m128i small = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
  __m128 lifted = _mm_sub_ps(_mm_castsi128_ps(_mm_add_epi32(bits, _mm_set1_epi32(1 << 23))),
                             _mm_castsi128_ps(_mm_set1_epi32(113 << 23)));
  __m128i magnitude =
      _mm_or_si128(_mm_and_si128(small, _mm_castps_si128(lifted)), _mm_andnot_si128(small, bits));
  return _mm_castsi128_ps(
      _mm_or_si128(magnitude, _mm_slli_epi32(_mm_and_si128(h, _mm_set1_epi32(0x8000)), 16)));
}
