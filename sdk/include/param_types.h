// The vocabulary of parameter block descriptions: parameter types, flags, the
// tags of the variable-argument list and the rollup control kinds.
#pragma once

enum ParamType {
  TYPE_FLOAT = 0,
  TYPE_INT = 1,
  TYPE_BOOL = 4,
  TYPE_POINT3 = 2,  // a Point3, keyed and interpolated coordinate by coordinate
  TYPE_RGBA = 5,    // an AColor, keyed and interpolated channel by channel
  TYPE_STRING = 6,  // a text that the block owns; never animated
  TYPE_TEXMAP = 13,
  // A choice among named words, kept as an int (the word's place in its p_choices list, which
  // is also its range) and written as the word wherever a person reads it.
  TYPE_CHOICE = 14,
};

// Every parameter type in one table, with the word that names it wherever it is named (scene
// files and their docs, host info, listings, messages) and what its values are: the kind of value
// that reads and sets it ("a colour parameter cannot take a number") and its float channels. A
// type whose values are kept as another's (a choice among named values, an int kept and a word
// written) has its own name and the kind of what is kept.
struct ParamTypeInfo {
  ParamType type;
  const char* name;  // "float", "int", "bool", "point", "colour", "string", "texmap", "choice"
  const char* kind;  // "number", "point", "colour", "string", "texmap"
  int channels;      // the floats of a point (3) or a colour (4); 0 for every other type
};

constexpr ParamTypeInfo kParamTypes[] = {
    {TYPE_FLOAT, "float", "number", 0},   {TYPE_INT, "int", "number", 0},
    {TYPE_BOOL, "bool", "number", 0},     {TYPE_POINT3, "point", "point", 3},
    {TYPE_RGBA, "colour", "colour", 4},   {TYPE_STRING, "string", "string", 0},
    {TYPE_TEXMAP, "texmap", "texmap", 0}, {TYPE_CHOICE, "choice", "number", 0},
};

// The table's entry for `type`; null for a number that names no type.
inline const ParamTypeInfo* FindParamType(ParamType type) {
  for (const ParamTypeInfo& info : kParamTypes)
    if (info.type == type) return &info;
  return nullptr;
}

inline const char* ParamTypeName(ParamType type) {
  const ParamTypeInfo* info = FindParamType(type);
  return info ? info->name : "?";
}

// Block flags.
constexpr int P_AUTO_CONSTRUCT = 0x02;  // the class descriptor makes the block for each owner
constexpr int P_AUTO_UI = 0x04;         // the class descriptor builds the block's rollup

// Parameter flags.
constexpr int P_ANIMATABLE = 0x0001;  // the value may be keyed over time
constexpr int P_OWNERS_REF = 0x0010;  // the value is the owner's reference p_refno
constexpr int P_FILENAME = 0x0020;    // TYPE_STRING: a file's path, saved with WriteFileName

// Tags of a parameter definition. They lie far from the small numbers that
// values are, so that a missing value is caught as an unknown tag.
enum ParamTag {
  end = 0x51A60000,
  p_default,
  p_range,
  p_ui,
  p_refno,
  p_subtexno,
  p_choices,
};

// Rollup controls that p_ui binds a parameter to.
enum ControlType {
  TYPE_NO_UI = 0,
  TYPE_SPINNER = 1,
  TYPE_SINGLECHEKBOX = 2,
  TYPE_TEXMAPBUTTON = 3,
  TYPE_COLORSWATCH = 4,
  TYPE_DROPDOWNLIST = 5,  // a choice's words in a drop-down list box (a COMBOBOX, CBS_DROPDOWNLIST)
};

enum EditSpinnerType {
  EDITTYPE_FLOAT = 1,
  EDITTYPE_INT = 2,
};
