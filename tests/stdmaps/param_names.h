// Parameters reached by internal name, as scene files reach them.
#pragma once

#include <cstring>

#include "param_block.h"
#include "texmap.h"

// The id of the parameter called `name` in the object's block, or -1.
inline ParamID IdOf(Animatable* object, const char* name) {
  IParamBlock2* pb = object->GetParamBlock(0);
  ParamBlockDesc2* pbd = pb ? pb->GetDesc() : nullptr;
  for (int i = 0; pbd && i < pbd->Count(); ++i)
    if (std::strcmp(pbd->GetParamDef(i).internalName, name) == 0) return pbd->GetParamDef(i).id;
  return -1;
}

// Sets a parameter by name at time t; false, with the block's message in `error`, when refused.
template <typename T>
bool Set(Animatable* object, const char* name, T value, TimeValue t = 0) {
  IParamBlock2* pb = object->GetParamBlock(0);
  return pb && pb->SetValue(IdOf(object, name), t, value);
}

// Brings the object's cache up to date for t, as the renderer does before a frame; returns the
// validity that Update reported.
inline Interval UpdateAt(MtlBase* object, TimeValue t = 0) {
  Interval valid = FOREVER;
  object->Update(t, valid);
  return valid;
}
