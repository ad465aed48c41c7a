// The texture's one parameter block: its id, its place among the texture's
// references, the ids of its parameters and its shared description.
#pragma once

#include "param_block_desc.h"

enum { orvt_params = 0 };  // block id

constexpr int ORVT_PBLOCK_REF = 2;  // the block is the texture's reference 2

// Parameter ids, named after the parameters' internal names.
enum OrvantiParamId {
  map = 0,
  mask = 1,
  mapEnabled = 2,
  maskEnabled = 3,
  MaterialID = 4,
  Threshold = 5,
};

extern ParamBlockDesc2 orvtParamBlockDesc;
