// Where a parameter block keeps each parameter's value (param_block.cpp): one run of words a
// block, laid out once for each description. A number takes one word, a point three, a colour
// four (a channel a word), a string one (its CStr), a texmap of the block's own one (its
// reference); a texmap that is the owner's reference takes none.
#pragma once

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
  std::vector<int> offsets;     // by parameter index, in words
  int words = 0;                // in all
  std::vector<int> ownTexmaps;  // the parameter index of each of the block's own references
};

// The words a parameter of `def`'s type takes.
int WordsOf(const ParamDef& def);

// The layout of the description's blocks; laid out when the description is read.
const ParamLayout& LayoutOf(const ParamBlockDesc2& desc);
