// Where a parameter block keeps each parameter's value (param_block.cpp), laid out once for each
// description.
//
// A string and a texmap of the block's own have a word each in the block's own allocation (its
// CStr, its reference); a texmap that is the owner's reference takes none. A number, point or
// colour is kept only once it differs from its default, or has keys: the block's set values are
// one allocation of their own, in the order of the parameters, a number one word, a point three,
// a colour four (a channel a word), and a bit for each parameter, after the block's own words,
// says which are there. Most parameters of most blocks stay at their defaults, which the
// description holds once for all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "cstr.h"
#include "param_block_desc.h"

class ReferenceTarget;

union ParamWord {
  int i;
  float f;
  ReferenceTarget* target;
  alignas(CStr) unsigned char text[sizeof(CStr)];
};

struct ParamLayout {
  // The description's parameters, by index, at hand for the blocks' reads.
  const ParamDef* defs = nullptr;
  int count = 0;
  std::vector<int> offsets;  // by parameter index, in the block's own words; -1 for a set value
  int words = 0;             // the block's own words
  int maskWords = 0;         // the words of the bits of the set values, a bit a parameter
  // By word of those bits, the parameters whose set value takes three words, and four.
  std::vector<uint32_t> threes, fours;
  std::vector<int> ownTexmaps;  // the parameter index of each of the block's own references
};

// The words a parameter of `def`'s type takes.
int WordsOf(const ParamDef& def);
// Whether a parameter of `def`'s type is kept among the set values.
bool IsSetValue(const ParamDef& def);

// The layout of the description's blocks; laid out when the description is read.
const ParamLayout& LayoutOf(const ParamBlockDesc2& desc);
