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
};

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
};

// Rollup controls that p_ui binds a parameter to.
enum ControlType {
  TYPE_NO_UI = 0,
  TYPE_SPINNER = 1,
  TYPE_SINGLECHEKBOX = 2,
  TYPE_TEXMAPBUTTON = 3,
  TYPE_COLORSWATCH = 4,
};

enum EditSpinnerType {
  EDITTYPE_FLOAT = 1,
  EDITTYPE_INT = 2,
};
