// The id of a name in the matte format: MurmurHash3_x86_32 of its UTF-8 bytes with seed 0, stored
// in a 32-bit float channel as the float with the same bits, except that a hash whose exponent
// field is 0 or 255 (a subnormal, an infinity or a NaN, which tools may change) has bit 23
// flipped. The manifest writes the float's bits as 8 hex digits.
#pragma once

#include <cstdint>
#include <string>

uint32_t MurmurHash3_32(const std::string& bytes, uint32_t seed = 0);

// The bits of the float that stands for `name` in id channels.
uint32_t MatteIdBits(const std::string& name);
float MatteIdFloat(const std::string& name);
float FloatOfBits(uint32_t bits);
uint32_t BitsOfFloat(float value);

std::string Hex8(uint32_t value);  // lower-case, 8 digits
