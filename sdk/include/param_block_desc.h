// ParamBlockDesc2: the layout of one kind of parameter block, given once per
// class as a variable-argument list:
//
//   ParamBlockDesc2(id, internal name, local name id, class descriptor, block flags,
//     [P_AUTO_CONSTRUCT:] reference number in the owner,
//     [P_AUTO_UI:] dialog id, title string id, test flags, rollup flags, user dlg proc
//       (always NULL: a rollup's procedure is installed with SetUserDlgProc),
//     { param id, internal name, type, flags, local name id, tags..., end }...,
//     end);
//
// Tags: p_default value; p_range low, high; p_refno n; p_subtexno n; p_choices words;
// p_ui TYPE_TEXMAPBUTTON id | TYPE_SINGLECHEKBOX id | TYPE_COLORSWATCH id |
//      TYPE_DROPDOWNLIST id | TYPE_SPINNER edit type, edit id, spinner id, scale.
// Values in a floating-point position are passed as doubles, all others as int.
// By type: TYPE_FLOAT p_default and p_range take doubles; TYPE_INT and TYPE_BOOL take ints;
// TYPE_RGBA p_default takes a `const AColor*` (copied, so it may point at a local
// constant), and p_range two doubles, low and high, that bound each of r, g, b and a;
// TYPE_POINT3 likewise with a `const Point3*` (default (0, 0, 0)), its range bounding x, y and z;
// TYPE_CHOICE takes p_choices, a null-terminated array of words that must outlive the
// description, and p_default the index of one; its range is the words' indexes;
// TYPE_STRING p_default takes a `const char*` that must outlive the description (a
// literal), and takes no p_range; TYPE_TEXMAP takes neither.
// Only numbers have spinners and check boxes, only colours swatches, only choices drop-down
// lists; strings are never animatable.
//
// The description registers itself with its class descriptor. A list that
// cannot be read leaves the description invalid: Error() says what and where,
// and the class descriptor makes no blocks from it. A default outside its
// range (0 when none is given; opaque black (0, 0, 0, 1) for a colour) makes
// the list invalid too, since a block starts at its defaults.
#pragma once

#include <windows.h>

#include "param_id.h"
#include "param_types.h"
#include "sdk_export.h"

class ClassDesc2;
class ParamMap2UserDlgProc;

union ParamValue {
  int i;
  float f;
  float rgba[4];  // TYPE_RGBA: r, g, b, a; TYPE_POINT3: x, y, z
};

struct ParamDef {
  ParamID id;
  const char* internalName;
  ParamType type;
  int flags;
  int localName;  // string id in the class's module
  bool hasDefault;
  ParamValue defaultValue;
  bool hasRange;
  ParamValue rangeLow, rangeHigh;  // TYPE_RGBA, TYPE_POINT3: the bounds of every channel, in .f
  ControlType controlType;
  EditSpinnerType editType;
  int controlIds[2];        // button or check box; spinner: edit box, spinner
  float scale;              // spinner step
  int refNo;                // P_OWNERS_REF: the owner's reference, else -1
  int subTexNo;             // the owner's sub-texture slot, else -1
  const char* defaultText;  // TYPE_STRING: never null ("" when no p_default is given)
  const char* const* choices;  // TYPE_CHOICE: its words, null-terminated; else null
  int choiceCount;
};

// The word of choice `index` of a TYPE_CHOICE parameter, null outside its words; the index of
// `word` (matched exactly), -1 when it names none.
inline const char* ChoiceWord(const ParamDef& def, int index) {
  return def.choices && index >= 0 && index < def.choiceCount ? def.choices[index] : nullptr;
}
inline int ChoiceIndex(const ParamDef& def, const char* word) {
  for (int i = 0; i < def.choiceCount; ++i)
    if (lstrcmpA(def.choices[i], word) == 0) return i;
  return -1;
}

struct PB2Description;
struct ParamLayout;

class PB2_API ParamBlockDesc2 {
 public:
  // `flags` is an int: va_start after a parameter that default promotion widens (a BYTE)
  // would be undefined.
  ParamBlockDesc2(BlockID id, const char* internalName, int localName, ClassDesc2* cd,
                  int flags, ...);
  ~ParamBlockDesc2();

  ClassDesc2* cd;  // the class descriptor that the description belongs to

  BlockID ID() const;
  const char* InternalName() const;
  int LocalName() const;
  int Flags() const;
  int RefNo() const;           // P_AUTO_CONSTRUCT: reference of the block in its owner
  int DialogTemplate() const;  // P_AUTO_UI
  int Title() const;
  int TestFlags() const;
  int RollupFlags() const;
  // Installs the user procedure of the rollup that CreateParamDlgs has just made
  // for this description, which then owns it; with no such rollup open, `proc`
  // is released at once (the rule is in param_map.h). UserDlgProc is the
  // procedure of that newest rollup, null when there is none.
  ParamMap2UserDlgProc* UserDlgProc() const;
  void SetUserDlgProc(ParamMap2UserDlgProc* proc = nullptr);

  int Count() const;
  const ParamDef& GetParamDef(int index) const;
  int IndexOf(ParamID id) const;  // -1 when there is no such parameter

  const char* Error() const;  // null when the list was read without fault

  ParamBlockDesc2(const ParamBlockDesc2&) = delete;
  ParamBlockDesc2& operator=(const ParamBlockDesc2&) = delete;

 private:
  friend const ParamLayout& LayoutOf(const ParamBlockDesc2& desc);
  PB2Description* d_;
};
