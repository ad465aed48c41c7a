// ParamMessage: the text of paramblk2's messages. It is built in a fixed buffer so that
// reporting a fault never allocates and never throws, and every message names the
// parameter in the same words: "block: parameter 'name' (id n): what is wrong".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "param_block_desc.h"

class ParamMessage {
 public:
  ParamMessage() { Clear(); }

  void Clear() {
    used_ = 0;
    text_[0] = '\0';
  }
  bool Empty() const { return used_ == 0; }
  const char* Text() const { return text_; }

  __attribute__((format(printf, 2, 3))) void Add(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddV(format, args);
    va_end(args);
  }

  // "block: " or "block: parameter 'name' (id n): "; def may be null.
  void AddPlace(const char* blockName, const ParamDef* def) {
    Add("%s: ", blockName ? blockName : "(unnamed block)");
    if (def) Add("parameter '%s' (id %d): ", def->internalName ? def->internalName : "", def->id);
  }

  void AddV(const char* format, va_list args) {
    if (used_ >= sizeof(text_) - 1) return;
    int n = vsnprintf(text_ + used_, sizeof(text_) - used_, format, args);
    if (n < 0) return;
    used_ += static_cast<size_t>(n);
    if (used_ > sizeof(text_) - 1) used_ = sizeof(text_) - 1;  // truncated, still terminated
  }

 private:
  char text_[400];
  size_t used_;
};

// A value as its parameter's type reads it: %g for floats, so that 2.0 reads "2"; a colour
// as (r, g, b, a). Range bounds of a colour are single floats: pass TYPE_FLOAT for them.
struct ValueText {
  ValueText(ParamType type, ParamValue value) {
    if (type == TYPE_FLOAT)
      snprintf(text, sizeof(text), "%g", static_cast<double>(value.f));
    else if (type == TYPE_POINT3)
      snprintf(text, sizeof(text), "(%g, %g, %g)", static_cast<double>(value.rgba[0]),
               static_cast<double>(value.rgba[1]), static_cast<double>(value.rgba[2]));
    else if (type == TYPE_RGBA)
      snprintf(text, sizeof(text), "(%g, %g, %g, %g)", static_cast<double>(value.rgba[0]),
               static_cast<double>(value.rgba[1]), static_cast<double>(value.rgba[2]),
               static_cast<double>(value.rgba[3]));
    else
      snprintf(text, sizeof(text), "%d", value.i);
  }
  char text[64];
};

// The kind of value a parameter holds, in the words of the messages: "a colour parameter".
// The float channels of a colour (4) or a point (3); 0 for every other type.
inline int ChannelCount(ParamType type) {
  const ParamTypeInfo* info = FindParamType(type);
  return info ? info->channels : 0;
}

inline const char* KindName(ParamType type) {
  const ParamTypeInfo* info = FindParamType(type);
  return info ? info->kind : "number";
}
