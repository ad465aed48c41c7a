/*
 * Reads the variadic list that describes a parameter block into a table of ParamDef records,
 * checks it and derives from it the storage layout of such blocks. The constructor drives a
 * ListReader through the head of the list and then through the definitions; a definition joins the
 * table only after its tags are read and it passes the checks as a whole. The first fault ends the
 * reading, and its text stays in the PB2Description that reader and accessors share. Lay then runs
 * over what was accepted, so count and layout agree even after a fault.
 */
#include "param_block_desc.h"

#include <cassert>
#include <climits>
#include <cstdarg>
#include <new>
#include <vector>

#include "class_desc2.h"
#include "color.h"
#include "param_layout.h"
#include "param_map.h"
#include "param_message.h"
#include "rollup_map.h"

// After a fault in the list, params still holds the definitions accepted before it, so a count
// above zero does not mean that the list was good: failed says that.
struct PB2Description {
  BlockID id = 0;
  const char* internalName = nullptr;
  int localName = 0;
  int flags = 0;
  int refNo = -1;
  int dialogTemplate = 0;
  int title = 0;
  int testFlags = 0;
  int rollupFlags = 0;
  std::vector<ParamDef> params;
  ParamLayout layout;
  bool failed = false;
  ParamMessage error;

  // Has to run after the last change to params, because layout.defs points into the vector's
  // storage, which a later push_back could move.
  void Lay() {
    layout = ParamLayout{};
    layout.defs = params.data();
    layout.count = static_cast<int>(params.size());
    // Rounds up: 32 parameters need one word of bits, 33 need two, and none need none.
    layout.maskWords = static_cast<int>((params.size() + 31) / 32);
    layout.threes.assign(layout.maskWords, 0);
    layout.fours.assign(layout.maskWords, 0);
    for (size_t i = 0; i < params.size(); ++i) {
      const ParamDef& def = params[i];
      if (IsSetValue(def)) {
        // The -1 holds the parameter's place, so that offsets can be indexed by parameter index.
        layout.offsets.push_back(-1);
        // Parameter 37, for example, has bit 5 of word 1. A set value of a single word gets no bit
        // in either mask.
        uint32_t bit = 1u << (i % 32);
        if (WordsOf(def) == 3) layout.threes[i / 32] |= bit;
        if (WordsOf(def) == 4) layout.fours[i / 32] |= bit;
        continue;
      }
      // A string, a float and a texmap of the block's own, in this order, get the offsets 0, -1
      // and 1, and words ends at 2. An owner's texmap adds no word, so its offset is also that of
      // the next value stored here; the offset alone does not show that it has no storage.
      layout.offsets.push_back(layout.words);
      layout.words += WordsOf(def);
      if (def.type == TYPE_TEXMAP && !(def.flags & P_OWNERS_REF))
        layout.ownTexmaps.push_back(static_cast<int>(i));
    }
  }

  // Ids are free numbers, unrelated to the position in the list, hence the search. The reader also
  // uses it to find an id given twice.
  int IndexOf(ParamID id) const {
    for (size_t i = 0; i < params.size(); ++i)
      if (params[i].id == id) return static_cast<int>(i);
    return -1;
  }
};

namespace {

// A list without its closing `end` would otherwise be read on into whatever lies beyond it.
constexpr int kMaxParams = 1000;
// The closing end counts as one of these, so a definition can have 99 tags and its end.
constexpr int kMaxTags = 100;

// Takes the plain int from the list, because the value is not known to be a ParamType until this
// has passed.
bool IsKnownType(int type) {
  return type == TYPE_FLOAT || type == TYPE_INT || type == TYPE_BOOL || type == TYPE_RGBA ||
         type == TYPE_POINT3 || type == TYPE_STRING || type == TYPE_TEXMAP || type == TYPE_CHOICE;
}

// A choice is stored as an int but is left out here, which keeps it off spinners and check boxes.
bool IsNumberType(ParamType type) {
  return type == TYPE_FLOAT || type == TYPE_INT || type == TYPE_BOOL;
}

// Reads the float member for TYPE_FLOAT and the int member for every other type, so the bounds of
// a colour or a point must come with BoundType, not with their own type.
bool Below(ParamType type, ParamValue a, ParamValue b) {
  return type == TYPE_FLOAT ? a.f < b.f : a.i < b.i;
}

// The range bounds of a colour or a point are floats, one pair for every channel.
ParamType BoundType(ParamType type) { return ChannelCount(type) ? TYPE_FLOAT : type; }

// Both ends belong to the range: 0 to 10 accepts 0 and 10. For a colour every channel must fit,
// alpha included, so a range of 0 to 0.5 refuses the default (0, 0, 0, 1).
bool DefaultWithinRange(const ParamDef& def) {
  int channels = ChannelCount(def.type);
  if (!channels)
    return !Below(def.type, def.defaultValue, def.rangeLow) &&
           !Below(def.type, def.rangeHigh, def.defaultValue);
  for (int i = 0; i < channels; ++i) {
    float c = def.defaultValue.rgba[i];
    // Written as a negation so that a NaN channel, for which both comparisons are false, counts as
    // outside.
    if (!(c >= def.rangeLow.f && c <= def.rangeHigh.f)) return false;
  }
  return true;
}

// Reads a list after its fixed head, stopping at the first fault: after one, the
// positions of the values that follow can no longer be trusted.
class ListReader {
 public:
  // The reader walks its own copy of the argument list. Its destructor ends that copy also when an
  // exception cuts the reading short.
  ListReader(PB2Description& d, va_list args) : d_(d) { va_copy(args_, args); }
  ~ListReader() { va_end(args_); }

  // The arguments carry no types, so the flags alone decide what is read here, and in this order:
  // the reference number first, then the dialog values.
  void ReadHead() {
    if (d_.flags & P_AUTO_CONSTRUCT) {
      d_.refNo = Int();
      // The dialog part is still read after this fault, but a second fault there would not replace
      // the text of the first.
      if (d_.refNo < 0) Fail(nullptr, "the block's reference number %d is negative", d_.refNo);
    }
    if (d_.flags & P_AUTO_UI) {
      d_.dialogTemplate = Int();
      d_.title = Int();
      d_.testFlags = Int();
      d_.rollupFlags = Int();
      // One procedure could not serve every rollup, each of which owns its own.
      if (va_arg(args_, ParamMap2UserDlgProc*))
        Fail(nullptr,
             "the list gives a user procedure: install one with SetUserDlgProc after "
             "CreateParamDlgs instead");
    }
  }

  void ReadDefinitions() {
    for (int count = 0;; ++count) {
      int id = Int();
      // An end where an id is expected closes the list. It is tested before the limit, so a list
      // of exactly 1000 parameters is accepted.
      if (id == end) return;
      if (count == kMaxParams) {
        Fail(nullptr, "more than %d parameters: is the closing end missing?", kMaxParams);
        return;
      }
      if (!ReadDefinition(id)) return;
    }
  }

 private:
  int Int() { return va_arg(args_, int); }
  // A float passed through an ellipsis arrives as a double, so reading it as a float would be
  // undefined behaviour.
  double Double() { return va_arg(args_, double); }
  // Takes exactly one argument from the list, a double for TYPE_FLOAT and an int otherwise. Asking
  // with the wrong type would misread this value and those after it.
  ParamValue Value(ParamType type) {
    ParamValue v{};
    if (type == TYPE_FLOAT)
      v.f = static_cast<float>(Double());
    else
      v.i = Int();
    return v;
  }

  // Records the fault (the first one only: reading stops there) and returns false.
  __attribute__((format(printf, 3, 4))) bool Fail(const ParamDef* def, const char* format, ...) {
    if (d_.failed) return false;
    d_.failed = true;
    d_.error.AddPlace(d_.internalName, def);
    va_list args;
    va_start(args, format);
    d_.error.AddV(format, args);
    va_end(args);
    return false;
  }

  // Reads id, name, type, flags and local name, then the tags up to their end. The definition is
  // appended last, so the searches for duplicates compare it only with earlier, accepted ones.
  bool ReadDefinition(int id) {
    // Tested on the int, before the cast to ParamID could turn a large number into another id.
    if (id < 0 || id > SHRT_MAX)
      return Fail(nullptr, "parameter id %d lies outside 0 to %d: is an end missing?", id,
                  SHRT_MAX);
    ParamDef def{};
    def.id = static_cast<ParamID>(id);
    // Only the pointer is kept: the name must live as long as the description.
    def.internalName = va_arg(args_, const char*);
    int type = Int();
    def.flags = Int();
    def.localName = Int();
    def.type = static_cast<ParamType>(type);
    def.controlType = TYPE_NO_UI;
    def.editType = static_cast<EditSpinnerType>(0);
    def.refNo = -1;
    def.subTexNo = -1;
    if (def.type == TYPE_FLOAT) def.defaultValue.f = 0.0f;
    // A colour without p_default starts as opaque black, with alpha 1, and not with four zeros.
    if (def.type == TYPE_RGBA) SetColor(def.defaultValue, AColor(0, 0, 0, 1));
    if (def.type == TYPE_POINT3) SetPoint(def.defaultValue, Point3(0, 0, 0));
    def.defaultText = "";

    if (!def.internalName) return Fail(nullptr, "parameter id %d has no internal name", id);
    if (!IsKnownType(type)) return Fail(&def, "unknown type %d", type);
    int other = d_.IndexOf(def.id);
    if (other >= 0)
      return Fail(&def, "id %d is already parameter '%s'", id, d_.params[other].internalName);
    if (!ReadTags(def) || !Check(def)) return false;
    d_.params.push_back(def);
    return true;
  }

  // Tags may come in any order, but each must take exactly its own arguments, or the next one is
  // read from the wrong place. That is also why an unknown tag ends the reading: nothing tells how
  // many arguments follow it.
  bool ReadTags(ParamDef& def) {
    bool texmap = def.type == TYPE_TEXMAP;
    for (int count = 0; count < kMaxTags; ++count) {
      int tag = Int();
      switch (tag) {
        case end:
          return true;
        case p_default:
          if (!ReadDefault(def)) return false;
          def.hasDefault = true;
          break;
        case p_range:
          if (texmap || def.type == TYPE_STRING || def.type == TYPE_CHOICE)
            return Fail(&def, "a %s parameter takes no p_range", ParamTypeName(def.type));
          // Two separate statements keep the order, low end first; as two arguments of one call
          // they could be read in either order. A colour takes two floats here, an int parameter
          // two ints.
          def.rangeLow = Value(BoundType(def.type));
          def.rangeHigh = Value(BoundType(def.type));
          def.hasRange = true;
          break;
        case p_choices:
          if (def.type != TYPE_CHOICE) return Fail(&def, "only a choice parameter takes p_choices");
          // A null pointer ends the array of words. The array itself is not copied, so it has to
          // outlive the description.
          def.choices = va_arg(args_, const char* const*);
          if (!def.choices) return Fail(&def, "p_choices is a null pointer");
          while (def.choices[def.choiceCount]) ++def.choiceCount;
          if (def.choiceCount == 0) return Fail(&def, "p_choices names no word");
          break;
        case p_ui:
          if (!ReadUi(def)) return false;
          break;
        case p_refno:
          def.refNo = Int();
          if (def.refNo < 0) return Fail(&def, "p_refno %d is negative", def.refNo);
          break;
        case p_subtexno:
          def.subTexNo = Int();
          if (def.subTexNo < 0) return Fail(&def, "p_subtexno %d is negative", def.subTexNo);
          break;
        default:
          return Fail(&def, "unknown tag 0x%X", static_cast<unsigned>(tag));
      }
    }
    return Fail(&def, "more than %d tags: is its end missing?", kMaxTags);
  }

  static void SetColor(ParamValue& v, const AColor& c) {
    v.rgba[0] = c.r;
    v.rgba[1] = c.g;
    v.rgba[2] = c.b;
    v.rgba[3] = c.a;
  }

  // A point uses three channels; the fourth is set to zero so that it has a definite value.
  static void SetPoint(ParamValue& v, const Point3& p) {
    v.rgba[0] = p.x;
    v.rgba[1] = p.y;
    v.rgba[2] = p.z;
    v.rgba[3] = 0.0f;
  }

  // Colours and points come by pointer and are copied, so the caller's object may go afterwards.
  // The other types but strings come by value.
  bool ReadDefault(ParamDef& def) {
    switch (def.type) {
      case TYPE_TEXMAP:
        return Fail(&def, "a texmap parameter takes no p_default");
      case TYPE_RGBA: {
        const AColor* color = va_arg(args_, const AColor*);
        if (!color) return Fail(&def, "p_default of a colour parameter is a null pointer");
        SetColor(def.defaultValue, *color);
        return true;
      }
      case TYPE_POINT3: {
        const Point3* point = va_arg(args_, const Point3*);
        if (!point) return Fail(&def, "p_default of a point parameter is a null pointer");
        SetPoint(def.defaultValue, *point);
        return true;
      }
      case TYPE_STRING:
        // Unlike a colour, the text is not copied: the pointer has to stay valid as long as the
        // description.
        def.defaultText = va_arg(args_, const char*);
        if (!def.defaultText)
          return Fail(&def, "p_default of a string parameter is a null pointer");
        return true;
      default:
        def.defaultValue = Value(def.type);
        return true;
    }
  }

  // What follows the control type depends on it: nothing for TYPE_NO_UI, one control id for most,
  // four values for a spinner.
  bool ReadUi(ParamDef& def) {
    int control = Int();
    def.controlType = static_cast<ControlType>(control);
    switch (control) {
      case TYPE_NO_UI:
        return true;
      case TYPE_TEXMAPBUTTON:
        def.controlIds[0] = Int();
        if (def.type != TYPE_TEXMAP)
          return Fail(&def, "TYPE_TEXMAPBUTTON is only for texmap parameters");
        return true;
      case TYPE_COLORSWATCH:
        def.controlIds[0] = Int();
        if (def.type != TYPE_RGBA)
          return Fail(&def, "TYPE_COLORSWATCH is only for colour parameters");
        return true;
      case TYPE_DROPDOWNLIST:
        def.controlIds[0] = Int();
        if (def.type != TYPE_CHOICE)
          return Fail(&def, "TYPE_DROPDOWNLIST is only for choice parameters");
        return true;
      case TYPE_SINGLECHEKBOX:
        def.controlIds[0] = Int();
        if (!IsNumberType(def.type))
          return Fail(&def, "TYPE_SINGLECHEKBOX cannot show a %s parameter", KindName(def.type));
        return true;
      case TYPE_SPINNER: {
        // The order is edit type, edit box id, spinner id, scale, as in EDITTYPE_INT, 101, 102,
        // 1.0. The scale must be written as a floating-point number, because a plain 1 would be
        // passed as an int.
        int editType = Int();
        def.editType = static_cast<EditSpinnerType>(editType);
        def.controlIds[0] = Int();
        def.controlIds[1] = Int();
        def.scale = static_cast<float>(Double());
        if (editType != EDITTYPE_FLOAT && editType != EDITTYPE_INT)
          return Fail(&def, "unknown spinner edit type %d", editType);
        if (!IsNumberType(def.type))
          return Fail(&def, "TYPE_SPINNER cannot show a %s parameter", KindName(def.type));
        return true;
      }
      default:
        return Fail(&def, "unknown control type %d in p_ui", control);
    }
  }

  // Faults that only the whole definition shows, whatever the order of its tags.
  bool Check(ParamDef& def) {
    // Brings any non-zero default to 1 before the range is tested, so a default of 5 passes a
    // range of 0 to 1.
    if (def.type == TYPE_BOOL) def.defaultValue.i = def.defaultValue.i != 0;
    // The value of a choice is an index into its words, so three words give the range 0 to 2, and
    // the common test below refuses a default of 3. Doing this here lets p_default stand before
    // p_choices.
    if (def.type == TYPE_CHOICE) {
      if (!def.choices) return Fail(&def, "a choice parameter needs p_choices");
      def.hasRange = true;
      def.rangeLow.i = 0;
      def.rangeHigh.i = def.choiceCount - 1;
    }
    if (def.type == TYPE_STRING && (def.flags & P_ANIMATABLE))
      return Fail(&def, "a string parameter cannot be P_ANIMATABLE");
    if (def.type != TYPE_STRING && (def.flags & P_FILENAME))
      return Fail(&def, "only a string parameter can be P_FILENAME");
    if (def.hasRange) {
      ParamType boundType = BoundType(def.type);
      ValueText low(boundType, def.rangeLow), high(boundType, def.rangeHigh);
      // Equal ends are allowed and leave a single legal value.
      if (Below(boundType, def.rangeHigh, def.rangeLow))
        return Fail(&def, "range %s to %s has its low end above its high end", low.text, high.text);
      // A block starts at the default, so a default that SetValue would refuse is a fault
      // too, also when it is the 0 of a definition that gives none.
      if (!DefaultWithinRange(def))
        return Fail(&def, "default %s%s lies outside the range %s to %s",
                    ValueText(def.type, def.defaultValue).text,
                    def.hasDefault ? "" : " (none given)", low.text, high.text);
    }
    // P_OWNERS_REF and p_refno only make sense together: the flag says that the owner holds the
    // reference, the number says which one. No two parameters may share a number.
    bool ownersRef = (def.flags & P_OWNERS_REF) != 0;
    if (ownersRef && def.type != TYPE_TEXMAP)
      return Fail(&def, "P_OWNERS_REF is only for texmap parameters");
    if (ownersRef && def.refNo < 0) return Fail(&def, "P_OWNERS_REF without p_refno");
    if (!ownersRef && def.refNo >= 0) return Fail(&def, "p_refno without P_OWNERS_REF");
    if (!ownersRef) return true;
    if ((d_.flags & P_AUTO_CONSTRUCT) && def.refNo == d_.refNo)
      return Fail(&def, "p_refno %d is the owner's reference to the block itself", def.refNo);
    // The definition under test is not in params yet, so it cannot collide with itself.
    for (const ParamDef& other : d_.params)
      if ((other.flags & P_OWNERS_REF) && other.refNo == def.refNo)
        return Fail(&def, "p_refno %d is already parameter '%s'", def.refNo, other.internalName);
    return true;
  }

  PB2Description& d_;
  va_list args_;
};

// Stands in for a description whose storage could not be allocated: invalid, and saying so.
// It needs no heap itself.
const PB2Description& OutOfMemory() {
  // Built at the first call and not at start-up, because descriptions are themselves constructed
  // during static initialisation and may need it before this file's own statics would be ready.
  static const PB2Description d = [] {
    PB2Description p;
    p.failed = true;
    p.error.Add("out of memory while reading a parameter block description");
    return p;
  }();
  return d;
}

// The accessors go through this, so none of them has to test for a missing description.
const PB2Description& Of(const PB2Description* d) { return d ? *d : OutOfMemory(); }

}  // namespace

// Never fails towards the caller: a null from the nothrow new, an exception or a fault in the list
// all end in an object that exists and whose Error says what went wrong.
ParamBlockDesc2::ParamBlockDesc2(BlockID id, const char* internalName, int localName,
                                 ClassDesc2* cd, int flags, ...)
    : cd(cd), d_(new (std::nothrow) PB2Description) {
  if (d_) {
    d_->id = id;
    d_->internalName = internalName;
    d_->localName = localName;
    d_->flags = flags;
    va_list args;
    va_start(args, flags);
    try {
      ListReader reader(*d_, args);
      reader.ReadHead();
      if (!d_->failed) reader.ReadDefinitions();
      d_->Lay();
    } catch (...) {
      // Runs in a module's static initialisation: nothing may leave this constructor.
      d_->params.clear();
      // Has to go together with params, so that the layout does not describe parameters that are
      // no longer there.
      d_->layout = ParamLayout{};
      d_->failed = true;
      // Messages are appended, so an earlier text would otherwise stand in front of this one.
      // Writing here needs no heap.
      d_->error.Clear();
      d_->error.AddPlace(internalName, nullptr);
      d_->error.Add("out of memory");
    }
    va_end(args);
  }
  // Comes last, when the description can already answer questions. A failed one is added as well.
  if (cd) cd->AddParamBlockDesc(this);
}

ParamBlockDesc2::~ParamBlockDesc2() {
  // Leaves the class while d_ is still alive, so a question asked during the removal gets an
  // answer.
  if (cd) cd->RemoveParamBlockDesc(this);
  delete d_;
}

BlockID ParamBlockDesc2::ID() const { return Of(d_).id; }
const char* ParamBlockDesc2::InternalName() const { return Of(d_).internalName; }
int ParamBlockDesc2::LocalName() const { return Of(d_).localName; }
int ParamBlockDesc2::Flags() const { return Of(d_).flags; }
int ParamBlockDesc2::RefNo() const { return Of(d_).refNo; }
int ParamBlockDesc2::DialogTemplate() const { return Of(d_).dialogTemplate; }
int ParamBlockDesc2::Title() const { return Of(d_).title; }
int ParamBlockDesc2::TestFlags() const { return Of(d_).testFlags; }
int ParamBlockDesc2::RollupFlags() const { return Of(d_).rollupFlags; }
// The procedure belongs to an open rollup and not to the description, so the result is null while
// no rollup is open.
ParamMap2UserDlgProc* ParamBlockDesc2::UserDlgProc() const {
  RollupMap* map = RollupMap::Newest(this);
  return map ? map->UserDlgProc() : nullptr;
}

// Takes ownership of proc in every case: the newest rollup adopts it, or it is released at once. A
// null proc takes the present one away from the rollup.
void ParamBlockDesc2::SetUserDlgProc(ParamMap2UserDlgProc* proc) {
  if (RollupMap* map = RollupMap::Newest(this)) {
    map->AdoptUserDlgProc(proc);
  } else if (proc) {
    proc->DeleteThis();  // no rollup to serve: nobody else would ever release it
  }
}

int ParamBlockDesc2::Count() const { return static_cast<int>(Of(d_).params.size()); }

// With assertions compiled out, a bad index yields an empty definition instead of a read past the
// table.
const ParamDef& ParamBlockDesc2::GetParamDef(int index) const {
  assert(index >= 0 && index < Count());
  if (index < 0 || index >= Count()) {
    static const ParamDef none{};  // constant-initialised: no order of initialisation to mind
    return none;
  }
  return Of(d_).params[index];
}

int ParamBlockDesc2::IndexOf(ParamID id) const { return Of(d_).IndexOf(id); }

// Null means that the list was read without a fault. The text lies inside the description and goes
// with it.
const char* ParamBlockDesc2::Error() const { return Of(d_).failed ? Of(d_).error.Text() : nullptr; }

int WordsOf(const ParamDef& def) {
  switch (def.type) {
    case TYPE_POINT3:
      return 3;
    case TYPE_RGBA:
      return 4;
    case TYPE_TEXMAP:
      // An owner's texmap is held in the owner's references, so the block needs no room for it.
      return def.flags & P_OWNERS_REF ? 0 : 1;
    default:
      return 1;
  }
}

bool IsSetValue(const ParamDef& def) { return def.type != TYPE_STRING && def.type != TYPE_TEXMAP; }

// For a description that could not be allocated this is an empty layout, with no parameters and a
// null defs.
const ParamLayout& LayoutOf(const ParamBlockDesc2& desc) { return Of(desc.d_).layout; }
