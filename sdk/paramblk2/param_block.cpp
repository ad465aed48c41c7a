#include "param_block.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "animate_mode.h"
#include "class_desc2.h"
#include "iload.h"
#include "isave.h"
#include "param_layout.h"
#include "param_message.h"
#include "remap_dir.h"
#include "stream_values.h"
#include "texmap.h"

namespace {

struct Key {
  TimeValue t;
  ParamValue v;
};

// The keys of one animated parameter, sorted by time.
struct KeyTrack {
  int index;  // the parameter's
  std::vector<Key> keys;
};

// One parameter's values in a saved block: ParamID (int16), ParamType (int32), then a text for
// a string, or else the value, the key count (uint32) and each key's time and value.
constexpr USHORT kParamChunk = 0x0100;

// The bytes of a number, colour or point in a saved block.
ULONG ValueBytes(ParamType type) {
  int channels = ChannelCount(type);
  return channels ? channels * sizeof(float) : 4;
}

bool IsNan(ParamType type, const ParamValue& v) {
  if (type == TYPE_FLOAT) return std::isnan(v.f);
  for (int c = 0; c < ChannelCount(type); ++c)
    if (std::isnan(v.rgba[c])) return true;
  return false;
}

// Whether a and b are the same bits: what a saved block would write of them.
bool SameBits(ParamType type, const ParamValue& a, const ParamValue& b) {
  return std::memcmp(&a, &b, ValueBytes(type)) == 0;
}

bool SameValue(ParamType type, ParamValue a, ParamValue b) {
  if (int channels = ChannelCount(type)) {
    for (int c = 0; c < channels; ++c)
      if (a.rgba[c] != b.rgba[c]) return false;
    return true;
  }
  return type == TYPE_FLOAT ? a.f == b.f : a.i == b.i;
}

bool OutsideRange(const ParamDef& def, ParamValue v) {
  if (!def.hasRange) return false;
  if (int channels = ChannelCount(def.type)) {
    for (int c = 0; c < channels; ++c)
      if (v.rgba[c] < def.rangeLow.f || v.rgba[c] > def.rangeHigh.f) return true;
    return false;
  }
  if (def.type == TYPE_FLOAT) return v.f < def.rangeLow.f || v.f > def.rangeHigh.f;
  return v.i < def.rangeLow.i || v.i > def.rangeHigh.i;
}

ParamValue FromPoint(const Point3& p) {
  ParamValue v;
  v.rgba[0] = p.x;
  v.rgba[1] = p.y;
  v.rgba[2] = p.z;
  v.rgba[3] = 0.0f;
  return v;
}

ParamValue FromColor(const AColor& c) {
  ParamValue v;
  v.rgba[0] = c.r;
  v.rgba[1] = c.g;
  v.rgba[2] = c.b;
  v.rgba[3] = c.a;
  return v;
}

// Float to int for reading: truncated like a stored value, saturated where it cannot fit.
int TruncateToInt(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(f);
}

// The text of the latest refusal on this thread, and the block that made it. A block is named by
// a serial number rather than its address, which a later block may reuse.
struct ThreadError {
  unsigned block = 0;
  ParamMessage message;
};
thread_local ThreadError threadError;
std::atomic<unsigned> blocksMade{0};

Texmap* AsTexmap(ReferenceTarget* target) {
  return target && target->SuperClassID() == TEXMAP_CLASS_ID ? static_cast<Texmap*>(target)
                                                             : nullptr;
}

// The bits set in `word`, counted in a few instructions: the builtin is a call on this target.
int Bits(uint32_t word) {
  word -= (word >> 1) & 0x55555555u;
  word = (word & 0x33333333u) + ((word >> 2) & 0x33333333u);
  word = (word + (word >> 4)) & 0x0F0F0F0Fu;
  return static_cast<int>((word * 0x01010101u) >> 24);
}

// The words that the set values of the parameters of `bits`, in word `w` of a block's bits, take.
int SetWordsOf(const ParamLayout& layout, int w, uint32_t bits) {
  return Bits(bits) + 2 * Bits(bits & layout.threes[w]) + 3 * Bits(bits & layout.fours[w]);
}

// The number of words that follow a block in its allocation.
struct WithWords {
  int count;
};

class ParamBlock2 : public IParamBlock2 {
 public:
  // A new block, every parameter at its default or, with `from`, as it is there; throws
  // std::bad_alloc. The block's own words and the bits of its set values follow the object in
  // its allocation.
  static ParamBlock2* Make(ParamBlockDesc2* desc, ReferenceMaker* madeFor,
                           const ParamBlock2* from = nullptr) {
    const ParamLayout& layout = LayoutOf(*desc);
    return new (WithWords{layout.words + layout.maskWords}) ParamBlock2(desc, madeFor, from);
  }
  static void* operator new(size_t size, WithWords words) {
    return ::operator new(size + words.count * sizeof(ParamWord));
  }
  static void operator delete(void* block, WithWords) { ::operator delete(block); }
  static void operator delete(void* block) { ::operator delete(block); }

  ~ParamBlock2() override {
    for (int i = 0; i < Count(); ++i)
      if (Def(i).type == TYPE_STRING) Text(i).~CStr();
  }

  void DeleteThis() override { delete this; }
  void GetClassName(CStr& name) override { name = "ParamBlock2"; }
  Class_ID ClassID() override { return Class_ID(0x82, 0); }
  SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }

  int NumRefs() override { return static_cast<int>(Layout().ownTexmaps.size()); }
  RefTargetHandle GetReference(int i) override {
    return i >= 0 && i < NumRefs() ? Word(Layout().ownTexmaps[i]).target : nullptr;
  }
  void SetReference(int i, RefTargetHandle rtarg) override {
    if (i >= 0 && i < NumRefs()) Word(Layout().ownTexmaps[i]).target = rtarg;
  }

  BlockID ID() override { return desc_->ID(); }
  ParamBlockDesc2* GetDesc() override { return desc_; }
  ReferenceMaker* GetOwner() override { return Owner(); }

  BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex) override {
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "number", "be read as")) return FALSE;
    ParamValue value = ValueAt(index, t, valid);
    v = Def(index).type == TYPE_FLOAT ? TruncateToInt(value.f) : value.i;
    return TRUE;
  }

  BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex) override {
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "number", "be read as")) return FALSE;
    ParamValue value = ValueAt(index, t, valid);
    v = Def(index).type == TYPE_FLOAT ? value.f : static_cast<float>(value.i);
    return TRUE;
  }

  // A texture's own validity is its owner's to ask for: `valid` is left alone.
  BOOL GetValue(ParamID id, TimeValue, Texmap*& v, Interval&, int tabIndex) override {
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "texmap", "be read as")) return FALSE;
    const ParamDef& def = Def(index);
    if (def.flags & P_OWNERS_REF)
      v = Owner() ? AsTexmap(Owner()->GetReference(def.refNo)) : nullptr;
    else
      v = AsTexmap(Word(index).target);
    return TRUE;
  }

  BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex) override {
    ClearError();
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "number", "take")) return FALSE;
    ParamType type = Def(index).type;
    ParamValue value;
    if (type == TYPE_FLOAT)
      value.f = static_cast<float>(v);
    else
      value.i = type == TYPE_BOOL ? v != 0 : v;
    return Store(index, t, value);
  }

  BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex) override {
    ClearError();
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "number", "take")) return FALSE;
    const ParamDef& def = Def(index);
    ParamValue value;
    if (std::isnan(v)) return Refuse(&def, "the value is not a number");
    if (def.type == TYPE_FLOAT) {
      value.f = v;
    } else {
      // An int parameter stores the float truncated, which must fit an int.
      if (!(v >= -2147483648.0f && v < 2147483648.0f))
        return Refuse(&def, "value %g does not fit an integer", static_cast<double>(v));
      value.i = static_cast<int>(v);
      if (def.type == TYPE_BOOL) value.i = value.i != 0;
    }
    return Store(index, t, value);
  }

  BOOL SetValue(ParamID id, TimeValue, Texmap* v, int tabIndex) override {
    ClearError();
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "texmap", "take")) return FALSE;
    const ParamDef& def = Def(index);
    if (def.flags & P_OWNERS_REF) {
      if (!Owner())
        return Refuse(&def, "the block has no owner to hold it as reference %d", def.refNo);
      if (Owner()->ReplaceReference(def.refNo, v, TRUE) == REF_FAIL)
        return Refuse(&def, "the owner refused it as reference %d", def.refNo);
    } else if (ReplaceReference(RefIndexOf(index), v, TRUE) == REF_FAIL) {
      return Refuse(&def, "the block refused it as reference %d", RefIndexOf(index));
    }
    Changed(id);
    return TRUE;
  }

  int NumKeys(ParamID id) override {
    int index = Find(id, 0);
    const std::vector<Key>* keys = index < 0 ? nullptr : KeysOf(index);
    return keys ? static_cast<int>(keys->size()) : 0;
  }

  TimeValue GetKeyTime(ParamID id, int key) override {
    int index = Find(id, 0);
    if (index < 0) return 0;
    static const std::vector<Key> none;
    const std::vector<Key>& keys = KeysOf(index) ? *KeysOf(index) : none;
    if (key < 0 || key >= static_cast<int>(keys.size())) {
      Refuse(&Def(index), "has no key %d (it has %d)", key, static_cast<int>(keys.size()));
      return 0;
    }
    return keys[key].t;
  }

  void DeleteKeys(ParamID id) override {
    ClearError();
    int index = Find(id, 0);
    if (index < 0 || !KeysOf(index)) return;
    Interval ignored = FOREVER;
    SetPlain(index, ValueAt(index, 0, ignored));
    DropKeys(index);
    // The values at other times have changed.
    Changed(id);
  }

  BOOL DeleteKey(ParamID id, int key) override {
    ClearError();
    int index = Find(id, 0);
    if (index < 0) return FALSE;
    std::vector<Key>* keys = KeysOf(index);
    if (!keys || key < 0 || key >= static_cast<int>(keys->size()))
      return Refuse(&Def(index), "no key number %d", key);
    if (keys->size() == 1) {
      SetPlain(index, (*keys)[0].v);
      DropKeys(index);
    } else {
      keys->erase(keys->begin() + key);
    }
    Changed(id);
    return TRUE;
  }

  IOResult Save(ISave* isave) override {
    for (int index = 0; index < Count(); ++index) {
      if (Def(index).type == TYPE_TEXMAP) continue;  // references, written by the host
      isave->BeginChunk(kParamChunk);
      IOResult r = SaveParam(isave, index);
      isave->EndChunk();
      if (r != IO_OK) return r;
    }
    return IO_OK;
  }

  // A parameter the description no longer has, or has with another type, is skipped: its
  // default stays. A value that the description refuses is a damaged stream.
  IOResult Load(ILoad* iload) override {
    ClearError();
    IOResult opened;
    while ((opened = iload->OpenChunk()) == IO_OK) {
      IOResult r = iload->CurChunkID() == kParamChunk ? LoadParam(iload) : IO_OK;
      iload->CloseChunk();
      if (r != IO_OK) return r;
    }
    return opened == IO_END ? IO_OK : opened;
  }

  // The copy belongs to no one until a maker takes it; its own texmap references are the
  // copies that remap hands out, and a copy missing one of them is no copy.
  RefTargetHandle Clone(RemapDir& remap) override {
    ParamBlock2* copy = nullptr;
    try {
      copy = Make(desc_, nullptr, this);
    } catch (...) {
      return nullptr;
    }
    for (int i = 0; i < NumRefs(); ++i) {
      ReferenceTarget* original = GetReference(i);
      if (!original) continue;
      ReferenceTarget* target = remap.CloneRef(original);
      if (!target || copy->ReplaceReference(i, target, TRUE) != REF_SUCCEED) {
        copy->DeleteThis();
        return nullptr;
      }
    }
    return copy;
  }

  ParamID LastNotifyParamID() override { return lastNotify_; }
  const char* LastError() override {
    return threadError.block == serial_ ? threadError.message.Text() : "";
  }

  BOOL GetValue(ParamID id, TimeValue t, AColor& v, Interval& valid, int tabIndex) override {
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "colour", "be read as")) return FALSE;
    ParamValue value = ValueAt(index, t, valid);
    v = AColor(value.rgba[0], value.rgba[1], value.rgba[2], value.rgba[3]);
    return TRUE;
  }

  BOOL SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex) override {
    ClearError();
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "colour", "take")) return FALSE;
    if (std::isnan(v.r) || std::isnan(v.g) || std::isnan(v.b) || std::isnan(v.a))
      return Refuse(&Def(index), "a channel of the colour is not a number");
    return Store(index, t, FromColor(v));
  }

  BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex) override {
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "point", "be read as")) return FALSE;
    ParamValue value = ValueAt(index, t, valid);
    v = Point3(value.rgba[0], value.rgba[1], value.rgba[2]);
    return TRUE;
  }

  BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex) override {
    ClearError();
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "point", "take")) return FALSE;
    if (std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z))
      return Refuse(&Def(index), "a coordinate of the point is not a number");
    return Store(index, t, FromPoint(v));
  }

  // A text does not vary over time: `valid` is left alone.
  BOOL GetValue(ParamID id, TimeValue, CStr& v, Interval&, int tabIndex) override {
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "string", "be read as")) return FALSE;
    v = Text(index);
    return TRUE;
  }

  BOOL SetValue(ParamID id, TimeValue, const CStr& v, int tabIndex) override {
    ClearError();
    int index = Find(id, tabIndex);
    if (index < 0 || !Holds(index, "string", "take")) return FALSE;
    // CStr empties itself when it cannot allocate; the old text stays unless the copy is whole.
    CStr copy(v);
    if (copy.Length() != v.Length()) return Refuse(&Def(index), "out of memory for the text");
    Text(index) = copy;
    Changed(id);
    return TRUE;
  }

 protected:
  // The owner's side of the rule in the header: the maker the block was made for, or one of
  // the described class at the described reference number, becomes the owner as it takes the
  // block, when the block has none.
  void RefTaken(ReferenceMaker* maker, int which) override {
    if (Owner() || !IsOwnersSlot(maker, which)) return;
    maker_ = maker;
    ownerSlot_ = which;
  }

  void RefReleased(ReferenceMaker* maker, int which) override {
    if (maker != Owner() || which != ownerSlot_) return;
    // The maker the block was made for is forgotten too: only ever compared, and soon perhaps
    // a freed address.
    maker_ = nullptr;
    ownerSlot_ = -1;
  }

 private:
  ParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* madeFor, const ParamBlock2* from)
      : desc_(desc), layout_(LayoutOf(*desc)), maker_(madeFor), serial_(++blocksMade) {
    // What may throw comes first, while no text is held that the destructor, which a throwing
    // constructor does not reach, would have to free.
    const ParamLayout& layout = Layout();
    if (from && from->tracks_) tracks_.reset(new std::vector<KeyTrack>(*from->tracks_));
    if (from && from->set_) {
      int words = from->SetWordsBefore(Count());
      set_.reset(new ParamWord[words]);
      std::copy_n(from->set_.get(), words, set_.get());
    }
    std::uninitialized_value_construct_n(Words(), layout.words);
    uint32_t* mask = Mask();
    for (int w = 0; w < layout.maskWords; ++w) mask[w] = from ? from->Mask()[w] : 0;
    for (int i = 0; i < Count(); ++i) {
      const ParamDef& def = Def(i);
      if (def.type == TYPE_STRING)
        new (Word(i).text) CStr(from ? from->Text(i).data() : def.defaultText);
    }
  }

  bool IsOwnersSlot(ReferenceMaker* maker, int which) {
    if (ownerSlot_ < 0 && maker == maker_) return true;  // made for it
    if (!(desc_->Flags() & P_AUTO_CONSTRUCT) || which != desc_->RefNo()) return false;
    ClassDesc2* cd = desc_->cd;
    return !cd ||
           (maker->ClassID() == cd->ClassID() && maker->SuperClassID() == cd->SuperClassID());
  }

  // The definition of parameter `index`, which the caller has found.
  const ParamDef& Def(int index) const { return layout_.defs[index]; }
  int Count() const { return layout_.count; }
  int IndexOf(ParamID id) const {  // -1 when there is no such parameter
    for (int index = 0; index < Count(); ++index)
      if (Def(index).id == id) return index;
    return -1;
  }

  IOResult SaveParam(ISave* isave, int index) {
    const ParamDef& def = Def(index);
    IOResult r = WriteValue(isave, static_cast<int16_t>(def.id));
    if (r == IO_OK) r = WriteValue(isave, static_cast<int32_t>(def.type));
    if (r != IO_OK) return r;
    if (def.type == TYPE_STRING) {
      const CStr& text = Text(index);
      return def.flags & P_FILENAME ? isave->WriteFileName(text) : isave->WriteCString(text);
    }

    ULONG size = ValueBytes(def.type);
    ParamValue value = Plain(index);
    static const std::vector<Key> none;
    const std::vector<Key>& keys = KeysOf(index) ? *KeysOf(index) : none;
    r = isave->Write(&value, size, nullptr);
    if (r == IO_OK) r = WriteValue(isave, static_cast<uint32_t>(keys.size()));
    for (const Key& key : keys) {
      if (r == IO_OK) r = WriteValue(isave, static_cast<int32_t>(key.t));
      if (r == IO_OK) r = isave->Write(&key.v, size, nullptr);
    }
    return r;
  }

  IOResult LoadParam(ILoad* iload) {
    int16_t id = 0;
    int32_t type = 0;
    IOResult r = ReadValue(iload, id);
    if (r == IO_OK) r = ReadValue(iload, type);
    if (r != IO_OK) return r;
    int index = IndexOf(id);
    if (index < 0 || Def(index).type != type || type == TYPE_TEXMAP) return IO_OK;
    const ParamDef& def = Def(index);

    if (def.type == TYPE_STRING) {
      CStr text;
      r = def.flags & P_FILENAME ? iload->ReadFileName(text) : iload->ReadCString(text);
      if (r == IO_OK) Text(index) = text;
      return r;
    }
    // Read whole before anything is kept: a damaged value or key leaves the parameter as it was.
    ParamValue value = Plain(index);
    std::vector<Key> keys;
    {
      ULONG size = ValueBytes(def.type);
      uint32_t count = 0;
      r = ReadNumber(iload, def, size, value);
      if (r == IO_OK) r = ReadValue(iload, count);
      if (r != IO_OK) return r;
      // Each key takes its bytes in the chunk: a count beyond them is damage, not a size to
      // allocate.
      ULONG header = sizeof id + sizeof type + size + sizeof count;
      if (count > 0 && !(def.flags & P_ANIMATABLE)) return IO_ERROR;
      if (count > (iload->CurChunkLength() - header) / (sizeof(int32_t) + size)) return IO_ERROR;
      try {
        keys.reserve(count);
      } catch (...) {
        return IO_ERROR;
      }
      for (uint32_t k = 0; k < count && r == IO_OK; ++k) {
        int32_t t = 0;
        Key key{};
        r = ReadValue(iload, t);
        if (r == IO_OK) r = ReadNumber(iload, def, size, key.v);
        key.t = t;
        if (r == IO_OK && !keys.empty() && keys.back().t >= key.t) r = IO_ERROR;
        if (r == IO_OK) keys.push_back(key);
      }
    }
    if (r != IO_OK) return r;
    try {
      // Room for the value comes first, holding the value there now, so that keeping the value
      // read cannot fail once the keys are in place.
      if (!SameBits(def.type, value, Plain(index))) Keep(index);
      if (keys.empty())
        DropKeys(index);
      else
        MakeKeys(index) = std::move(keys);
    } catch (...) {
      return IO_ERROR;
    }
    SetPlain(index, value);
    return IO_OK;
  }

  // A value as the description allows it: a number, inside the range, a BOOL 0 or 1. What it
  // refuses, LastError says.
  IOResult ReadNumber(ILoad* iload, const ParamDef& def, ULONG size, ParamValue& v) {
    ParamValue read{};
    ULONG n = 0;
    IOResult r = iload->Read(&read, size, &n);
    if (r != IO_OK) return r;
    if (n != size) return IO_ERROR;
    if (IsNan(def.type, read)) return Refuse(&def, "the value is not a number"), IO_ERROR;
    if (OutsideRange(def, read)) return RefuseOutsideRange(def, read), IO_ERROR;
    if (def.type == TYPE_BOOL && read.i != 0 && read.i != 1)
      return Refuse(&def, "value %d is neither 0 nor 1", read.i), IO_ERROR;
    v = read;
    return IO_OK;
  }

  // The index of parameter `id`; -1 with the reason in LastError.
  int Find(ParamID id, int tabIndex) {
    int index = IndexOf(id);
    if (index < 0) {
      Refuse(nullptr, "no parameter has id %d", id);
      return -1;
    }
    if (tabIndex != 0) {
      Refuse(&Def(index), "is not a table: there is no entry %d", tabIndex);
      return -1;
    }
    return index;
  }

  // Whether parameter `index` holds values of `kind` (a KindName); `verb` says what the caller
  // meant to do with one: "take", "be read as".
  bool Holds(int index, const char* kind, const char* verb) {
    const char* has = KindName(Def(index).type);
    if (std::strcmp(has, kind) == 0) return true;
    return Refuse(&Def(index), "a %s parameter cannot %s a %s", has, verb, kind);
  }

  // A refusal writes only this thread's own record, so that a read that fails on one thread
  // disturbs no other.
  __attribute__((format(printf, 3, 4))) bool Refuse(const ParamDef* def, const char* format, ...) {
    ParamMessage& message = threadError.message;
    threadError.block = serial_;
    message.Clear();
    message.AddPlace(desc_->InternalName(), def);
    va_list args;
    va_start(args, format);
    message.AddV(format, args);
    va_end(args);
    return false;
  }

  bool RefuseOutsideRange(const ParamDef& def, ParamValue value) {
    ParamType boundType = ChannelCount(def.type) ? TYPE_FLOAT : def.type;
    return Refuse(&def, "value %s lies outside the range %s to %s", ValueText(def.type, value).text,
                  ValueText(boundType, def.rangeLow).text,
                  ValueText(boundType, def.rangeHigh).text);
  }

  // A change that succeeds leaves no earlier refusal of this block behind; a read leaves it.
  void ClearError() {
    if (threadError.block != serial_) return;
    threadError.block = 0;
    threadError.message.Clear();
  }

  void Changed(ParamID id) {
    lastNotify_ = id;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }

  // `value` has the parameter's type already; the range is checked here, before anything is
  // stored.
  BOOL Store(int index, TimeValue t, ParamValue value) {
    const ParamDef& def = Def(index);
    if (OutsideRange(def, value)) return RefuseOutsideRange(def, value);

    bool keyed = (def.flags & P_ANIMATABLE) && (KeysOf(index) || AnimateMode());
    if (!keyed) {
      try {
        SetPlain(index, value);
      } catch (...) {
        return Refuse(&def, "out of memory for the value");
      }
    } else {
      bool fresh = !KeysOf(index);
      try {
        std::vector<Key>& keys = MakeKeys(index);
        if (keys.empty() && t != 0) keys.push_back(Key{0, Plain(index)});
        auto at = std::lower_bound(keys.begin(), keys.end(), t,
                                   [](const Key& k, TimeValue time) { return k.t < time; });
        if (at != keys.end() && at->t == t)
          at->v = value;
        else
          keys.insert(at, Key{t, value});
      } catch (...) {
        if (fresh) DropKeys(index);
        return Refuse(&def, "out of memory for a key at %d", static_cast<int>(t));
      }
    }
    Changed(def.id);
    return TRUE;
  }

  // The value at t, narrowing `valid` to the times around t over which it provably holds:
  // out to infinity beyond the end keys, over a segment whose keys are equal, else t alone.
  ParamValue ValueAt(int index, TimeValue t, Interval& valid) {
    const std::vector<Key>* track = KeysOf(index);
    if (!track) return Plain(index);
    const std::vector<Key>& keys = *track;
    ParamType type = Def(index).type;
    size_t n = keys.size();
    size_t i = std::lower_bound(keys.begin(), keys.end(), t,
                                [](const Key& k, TimeValue time) { return k.t < time; }) -
               keys.begin();

    ParamValue v;
    Interval holds;
    if (i < n && keys[i].t == t) {
      v = keys[i].v;
      // An end key holds out to infinity; a neighbour with the same value, up to it.
      TimeValue start = t, stop = t;
      if (i == 0)
        start = TIME_NegInfinity;
      else if (SameValue(type, keys[i - 1].v, v))
        start = keys[i - 1].t;
      if (i == n - 1)
        stop = TIME_PosInfinity;
      else if (SameValue(type, keys[i + 1].v, v))
        stop = keys[i + 1].t;
      holds.Set(start, stop);
    } else if (i == 0) {
      v = keys[0].v;
      holds.Set(TIME_NegInfinity, keys[0].t);
    } else if (i == n) {
      v = keys[n - 1].v;
      holds.Set(keys[n - 1].t, TIME_PosInfinity);
    } else {
      const Key& a = keys[i - 1];
      const Key& b = keys[i];
      double u = (static_cast<double>(t) - a.t) / (static_cast<double>(b.t) - a.t);
      if (type == TYPE_FLOAT)
        v.f = Lerp(a.v.f, b.v.f, u);
      else if (int channels = ChannelCount(type))
        for (int c = 0; c < channels; ++c) v.rgba[c] = Lerp(a.v.rgba[c], b.v.rgba[c], u);
      else
        v.i = static_cast<int>(std::lround(a.v.i + (static_cast<double>(b.v.i) - a.v.i) * u));
      if (SameValue(type, a.v, b.v))
        holds.Set(a.t, b.t);
      else
        holds.Set(t, t);
    }
    valid &= holds;
    return v;
  }

  static float Lerp(float a, float b, double u) {
    return static_cast<float>(a + (static_cast<double>(b) - a) * u);
  }

  const ParamLayout& Layout() const { return layout_; }
  ReferenceMaker* Owner() const { return ownerSlot_ >= 0 ? maker_ : nullptr; }
  ParamWord* Words() { return reinterpret_cast<ParamWord*>(this + 1); }
  const ParamWord* Words() const { return reinterpret_cast<const ParamWord*>(this + 1); }
  uint32_t* Mask() { return reinterpret_cast<uint32_t*>(Words() + Layout().words); }
  const uint32_t* Mask() const {
    return reinterpret_cast<const uint32_t*>(Words() + Layout().words);
  }
  ParamWord& Word(int index) { return Words()[Layout().offsets[index]]; }
  const ParamWord& Word(int index) const { return Words()[Layout().offsets[index]]; }
  CStr& Text(int index) { return *std::launder(reinterpret_cast<CStr*>(Word(index).text)); }
  const CStr& Text(int index) const {
    return *std::launder(reinterpret_cast<const CStr*>(Word(index).text));
  }

  // Whether parameter `index` has a set value.
  bool IsSet(int index) const { return Mask()[index / 32] >> (index % 32) & 1; }
  // Where the set values of the parameters before `index` end, in words; with Count(), the
  // words of them all.
  int SetWordsBefore(int index) const {
    const ParamLayout& layout = Layout();
    const uint32_t* mask = Mask();
    int words = 0;
    int whole = index / 32;
    for (int w = 0; w < whole; ++w) words += SetWordsOf(layout, w, mask[w]);
    if (index % 32) words += SetWordsOf(layout, whole, mask[whole] & ((1u << index % 32) - 1));
    return words;
  }

  // The value of a number, point or colour while it has no keys: its set value, else its
  // default.
  ParamValue Plain(int index) const {
    const ParamDef& def = Def(index);
    if (!IsSet(index)) return def.defaultValue;
    ParamValue v{};
    const ParamWord* w = set_.get() + SetWordsBefore(index);
    if (int channels = ChannelCount(def.type))
      for (int c = 0; c < channels; ++c) v.rgba[c] = w[c].f;
    else
      v.i = w->i;  // a float's bits as well
    return v;
  }
  // Keeps `v` as that value. A parameter without a set value takes one unless `v` is its
  // default, bit for bit; throws std::bad_alloc when there is no room for it.
  void SetPlain(int index, const ParamValue& v) {
    ParamType type = Def(index).type;
    if (!IsSet(index)) {
      if (SameBits(type, v, Plain(index))) return;
      Keep(index);
    }
    ParamWord* w = set_.get() + SetWordsBefore(index);
    if (int channels = ChannelCount(type))
      for (int c = 0; c < channels; ++c) w[c].f = v.rgba[c];
    else
      w->i = v.i;
  }
  // Gives parameter `index` a set value, holding the value it has, if it has none; throws
  // std::bad_alloc, leaving the block as it was, when there is no room for it. The set values
  // are grown to their new size exactly: a block's parameters are few, and most never set.
  void Keep(int index) {
    if (IsSet(index)) return;
    ParamValue value = Plain(index);
    int total = SetWordsBefore(Count());
    int at = SetWordsBefore(index);
    int words = WordsOf(Def(index));
    std::unique_ptr<ParamWord[]> grown(new ParamWord[total + words]);
    std::copy_n(set_.get(), at, grown.get());
    std::copy_n(set_.get() + at, total - at, grown.get() + at + words);
    set_ = std::move(grown);
    Mask()[index / 32] |= 1u << (index % 32);
    SetPlain(index, value);
  }

  // The block's own reference that holds texmap parameter `index`.
  int RefIndexOf(int index) const {
    const std::vector<int>& own = Layout().ownTexmaps;
    return static_cast<int>(std::find(own.begin(), own.end(), index) - own.begin());
  }

  // The keys of parameter `index`; null while it has none.
  std::vector<Key>* KeysOf(int index) const {
    if (!tracks_) return nullptr;
    for (KeyTrack& track : *tracks_)
      if (track.index == index) return &track.keys;
    return nullptr;
  }
  // The keys of parameter `index`, an empty list made for them if need be; may throw. A
  // parameter with keys has a set value, so that the value its keys leave behind when they go
  // needs no room that might not be had.
  std::vector<Key>& MakeKeys(int index) {
    if (std::vector<Key>* keys = KeysOf(index)) return *keys;
    Keep(index);
    if (!tracks_) tracks_.reset(new std::vector<KeyTrack>);
    tracks_->push_back(KeyTrack{index, {}});
    return tracks_->back().keys;
  }
  void DropKeys(int index) {
    if (!tracks_) return;
    auto it = std::find_if(tracks_->begin(), tracks_->end(),
                           [index](const KeyTrack& track) { return track.index == index; });
    if (it != tracks_->end()) tracks_->erase(it);
    if (tracks_->empty()) tracks_.reset();
  }

  ParamBlockDesc2* desc_;
  const ParamLayout& layout_;  // the description's, kept at hand for every read
  // The owner while ownerSlot_ holds its reference to the block; before it has one, the maker
  // the block was made for.
  ReferenceMaker* maker_;
  int ownerSlot_ = -1;     // the owner's reference that holds the block
  const unsigned serial_;  // names the block in a thread's last refusal
  ParamID lastNotify_ = -1;
  // The keys of the animated parameters; null while none has any, as most blocks.
  std::unique_ptr<std::vector<KeyTrack>> tracks_;
  // The set values, in the order of the parameters (param_layout.h); null while there are none.
  std::unique_ptr<ParamWord[]> set_;
};

}  // namespace

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* pbd, ReferenceMaker* owner) {
  if (!pbd || pbd->Error()) return nullptr;
  try {
    return ParamBlock2::Make(pbd, owner);
  } catch (...) {
    return nullptr;
  }
}

int IParamBlock2::GetInt(ParamID id, TimeValue t) {
  int v = 0;
  Interval valid = FOREVER;
  return GetValue(id, t, v, valid) ? v : 0;
}

float IParamBlock2::GetFloat(ParamID id, TimeValue t) {
  float v = 0.0f;
  Interval valid = FOREVER;
  return GetValue(id, t, v, valid) ? v : 0.0f;
}

Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t) {
  Texmap* v = nullptr;
  Interval valid = FOREVER;
  return GetValue(id, t, v, valid) ? v : nullptr;
}

AColor IParamBlock2::GetColor(ParamID id, TimeValue t) {
  AColor v;
  Interval valid = FOREVER;
  return GetValue(id, t, v, valid) ? v : AColor();
}

Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t) {
  Point3 v;
  Interval valid = FOREVER;
  return GetValue(id, t, v, valid) ? v : Point3();
}

// A refused read leaves `v` empty; returned by name, the text is not copied again.
CStr IParamBlock2::GetStr(ParamID id, TimeValue t) {
  CStr v;
  Interval valid = FOREVER;
  GetValue(id, t, v, valid);
  return v;
}
