/*
 * Writes a texture's parameter blocks, references and sub-texture slots as indented text.
 * DescribeTexture walks the texture and hands each block to DescribeBlock; both add their lines to
 * one string through Append, in the order they are read. Values, ranges and targets are first
 * turned into words by small helpers, so that the rows only lay out columns.
 */
#include "texture_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "class_desc.h"
#include "module_strings.h"
#include "param_block.h"
#include "texmap.h"

namespace {

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One call adds at most 511 characters, the buffer less its terminator; each row is therefore a
// call of its own.
void Append(std::string& out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += line;
}

// The type decides which member of `v` is read. Types not named here print as whole numbers, so a
// string's default must not come here: DescribeBlock quotes its text itself.
std::string ValueText(ParamType type, ParamValue v) {
  char text[64];
  switch (type) {
    case TYPE_FLOAT: snprintf(text, sizeof text, "%g", v.f); break;
    case TYPE_RGBA:
      snprintf(text, sizeof text, "%g,%g,%g,%g", v.rgba[0], v.rgba[1], v.rgba[2], v.rgba[3]);
      break;
    case TYPE_POINT3:
      snprintf(text, sizeof text, "%g,%g,%g", v.rgba[0], v.rgba[1], v.rgba[2]);
      break;
    case TYPE_BOOL: return v.i ? "on" : "off";
    case TYPE_TEXMAP: return "none";
    default: snprintf(text, sizeof text, "%d", v.i); break;
  }
  return text;
}

// What a reference or slot holds, by class name.
std::string TargetText(Animatable* target) {
  if (!target) return "empty";
  CStr name;
  target->GetClassName(name);
  return name.Length() ? name.data() : "(unnamed)";
}

// A range as the table shows it; a colour's range bounds every channel alike.
std::string RangeText(const ParamDef& def) {
  if (!def.hasRange) return "-";
  // A colour's bound is a single float: read as TYPE_RGBA it would print four channels.
  ParamType boundType = def.type == TYPE_RGBA ? TYPE_FLOAT : def.type;
  return ValueText(boundType, def.rangeLow) + " to " + ValueText(boundType, def.rangeHigh);
}

void DescribeBlock(std::string& out, IParamBlock2* pb, HINSTANCE module) {
  ParamBlockDesc2* pbd = pb->GetDesc();
  Append(out, "  parameter block %d \"%s\", %d parameters:\n", pb->ID(), pbd->InternalName(),
         pbd->Count());
  // The range column is as wide as its longest entry, so that the next column stays aligned.
  int rangeWidth = 11;
  // A first pass over the ranges, as the width must be known before the header is written: "-1000
  // to 1000" has 13 characters and widens the column from 11 to 13.
  for (int i = 0; i < pbd->Count(); ++i)
    rangeWidth = std::max(rangeWidth, static_cast<int>(RangeText(pbd->GetParamDef(i)).size()));
  Append(out, "    %-3s %-12s %-20s %-7s %-8s %-*s %s\n", "id", "internal", "local name", "type",
         "default", rangeWidth, "range", "animatable");
  for (int i = 0; i < pbd->Count(); ++i) {
    const ParamDef& def = pbd->GetParamDef(i);
    CStr local = LoadModuleString(module, def.localName);
    std::string defaultText = def.type == TYPE_STRING ? "\"" + std::string(def.defaultText) + "\""
                                                      : ValueText(def.type, def.defaultValue);
    Append(out, "    %-3d %-12s %-20s %-7s %-8s %-*s %s\n", def.id, def.internalName,
           local.data(), ParamTypeName(def.type), defaultText.c_str(), rangeWidth,
           RangeText(def).c_str(), def.flags & P_ANIMATABLE ? "yes" : "no");
  }
}

}  // namespace

std::string DescribeTexture(Texmap* tex, ClassDesc* cd) {
  std::string out;
  CStr className;
  tex->GetClassName(className);
  Append(out, "texture of class %s\n", className.data());

  // A null block is left out; the local names come from the module of `cd`.
  for (int i = 0; i < tex->NumParamBlocks(); ++i)
    if (IParamBlock2* pb = tex->GetParamBlock(i)) DescribeBlock(out, pb, cd->HInstance());

  Append(out, "  references, %d:\n", tex->NumRefs());
  for (int i = 0; i < tex->NumRefs(); ++i) {
    CStr name = tex->SubAnimName(i);
    Append(out, "    %d %-20s %s\n", i, name.Length() ? name.data() : "-",
           TargetText(tex->GetReference(i)).c_str());
  }

  Append(out, "  sub-texture slots, %d:\n", tex->NumSubTexmaps());
  for (int i = 0; i < tex->NumSubTexmaps(); ++i)
    Append(out, "    %d %-20s %s\n", i, tex->GetSubTexmapSlotName(i).data(),
           TargetText(tex->GetSubTexmap(i)).c_str());
  return out;
}
