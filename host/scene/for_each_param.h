// The one walk over a description: each parameter of an object, a block or a description, with
// its definition, in the order the object gives its blocks and each description its parameters.
// Reading and writing both formats of scene files, host info and the docs are driven from it,
// so that none of them keeps a list of parameters of its own.
#pragma once

#include "animatable.h"
#include "param_block.h"

// visit(const ParamDef&) for each parameter that `desc` describes.
template <typename Visit>
void ForEachParam(ParamBlockDesc2* desc, Visit&& visit) {
  for (int i = 0; i < desc->Count(); ++i) visit(desc->GetParamDef(i));
}

// visit(IParamBlock2* block, const ParamDef&) for each parameter of `block`.
template <typename Visit>
void ForEachParam(IParamBlock2* block, Visit&& visit) {
  ParamBlockDesc2* desc = block->GetDesc();
  for (int i = 0; i < desc->Count(); ++i) visit(block, desc->GetParamDef(i));
}

// visit(IParamBlock2* block, const ParamDef&) for each parameter of each of `target`'s blocks.
template <typename Visit>
void ForEachParam(Animatable* target, Visit&& visit) {
  for (int b = 0; b < target->NumParamBlocks(); ++b)
    if (IParamBlock2* block = target->GetParamBlock(b)) ForEachParam(block, visit);
}
