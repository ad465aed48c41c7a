#include "reference.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sdk_testing.h"

namespace {

// The allocation to fail on purpose, counted down per thread; -1 when none is asked for.
thread_local int allocationsBeforeFailure = -1;

void MayAllocate() {
  if (allocationsBeforeFailure < 0) return;
  if (allocationsBeforeFailure-- == 0) throw std::bad_alloc();
}

// Every allocation of the graph goes through here, so that a test can make any one of them
// fail. A failure is a std::bad_alloc, caught before it can leave the library.
template <typename T>
struct GraphAllocator {
  using value_type = T;
  GraphAllocator() = default;
  template <typename U>
  GraphAllocator(const GraphAllocator<U>&) {}
  T* allocate(size_t n) {
    MayAllocate();
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) { std::allocator<T>().deallocate(p, n); }
  template <typename U>
  bool operator==(const GraphAllocator<U>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const GraphAllocator<U>&) const {
    return false;
  }
};

template <typename T>
using GraphVector = std::vector<T, GraphAllocator<T>>;
using MakerSet =
    std::unordered_set<ReferenceMaker*, std::hash<ReferenceMaker*>, std::equal_to<ReferenceMaker*>,
                       GraphAllocator<ReferenceMaker*>>;

// Objects that a graph operation on this thread is about to call, or that are being destroyed.
// Each entry lives on the stack of the operation that made it; an object's destructor marks
// the entries that name it gone, so that the operation can tell a freed object from a live
// one without calling it. No heap is involved.
struct Watch {
  explicit Watch(ReferenceMaker* object, bool gone = false);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  ReferenceMaker* object;
  bool gone;
  Watch* next;
};

thread_local Watch* watches = nullptr;

Watch::Watch(ReferenceMaker* object, bool gone) : object(object), gone(gone), next(watches) {
  watches = this;
}

// Entries go in the reverse order of their making, as stack objects do.
Watch::~Watch() { watches = next; }

void MarkGone(ReferenceMaker* object) {
  for (Watch* w = watches; w; w = w->next)
    if (w->object == object) w->gone = true;
}

bool IsDying(ReferenceMaker* object) {
  for (Watch* w = watches; w; w = w->next)
    if (w->object == object && w->gone) return true;
  return false;
}

// The object's destructor is running: deliveries in progress stop calling it, and the graph
// refuses new references from or to it until the object is gone.
struct Dying {
  explicit Dying(ReferenceMaker* object) : watch(object, true) { MarkGone(object); }
  Watch watch;
};

}  // namespace

// Room for one more element, growing geometrically so that a target with many dependents
// costs amortised constant time per reference.
template <typename V>
void ReserveOneMore(V& v) {
  if (v.size() == v.capacity()) v.reserve(v.empty() ? 4 : 2 * v.size());
}

// The references a maker has made, by slot. This record, not the maker's own
// GetReference, is what the graph's bookkeeping trusts. Slots run from 0 to NumRefs() - 1, so
// they index it directly: a maker holding thousands of references, as a scene does, finds each
// at once.
struct ReferenceRecord {
  GraphVector<ReferenceTarget*> targets;  // by slot; null where the slot is empty
  int held = 0;                           // slots that are not empty

  int Size() const { return static_cast<int>(targets.size()); }
  ReferenceTarget* At(int which) const { return which < Size() ? targets[which] : nullptr; }
  // Room for slot `which`, so that the Set that follows cannot fail; growing by doubling keeps
  // a maker that fills its slots one by one linear.
  void Reserve(int which) {
    size_t needed = static_cast<size_t>(which) + 1;
    if (needed > targets.capacity()) targets.reserve(std::max(needed, 2 * targets.capacity()));
  }
  void Set(int which, ReferenceTarget* target) {
    if (which >= Size()) {
      if (!target) return;
      targets.resize(static_cast<size_t>(which) + 1, nullptr);
    }
    held += (target != nullptr) - (targets[which] != nullptr);
    targets[which] = target;
  }
};

// The makers that refer to the target, each once, in the order they first did, with the number
// of their references to it. A maker that leaves leaves a hole, closed up once the holes
// outnumber the makers, and past a handful of makers an index finds each at once: a target
// that a whole scene shares costs, amortised, constant time a reference.
struct DependentList {
  struct Entry {
    ReferenceMaker* maker;  // null: a hole
    int references;
  };
  static constexpr size_t kIndexFrom = 8;    // entries from which the index is kept
  static constexpr size_t kNone = SIZE_MAX;  // no entry, or not yet one
  using Index = std::unordered_map<ReferenceMaker*, size_t, std::hash<ReferenceMaker*>,
                                   std::equal_to<ReferenceMaker*>,
                                   GraphAllocator<std::pair<ReferenceMaker* const, size_t>>>;

  GraphVector<Entry> entries;
  Index index;  // maker to entry, once `indexed`
  bool indexed = false;
  int live = 0;             // entries that are not holes
  size_t first = 0;         // every entry before it is a hole
  unsigned departures = 0;  // makers gone from the list: a delivery's copy of it may be stale

  bool Empty() const { return live == 0; }
  bool Has(ReferenceMaker* maker) const { return PositionOf(maker) != kNone; }

  // Room for `maker`, so that the Add that follows cannot fail: all that may allocate is here.
  void Reserve(ReferenceMaker* maker) {
    ReserveOneMore(entries);
    if (!indexed && entries.size() + 1 >= kIndexFrom) BuildIndex();
    if (indexed) index.emplace(maker, kNone);  // keeps the entry of a maker already listed
  }
  void Add(ReferenceMaker* maker) {
    size_t at = PositionOf(maker);
    if (at != kNone) {
      ++entries[at].references;
      return;
    }
    if (indexed) index.find(maker)->second = entries.size();
    entries.push_back(Entry{maker, 1});
    ++live;
  }
  void RemoveOne(ReferenceMaker* maker) {
    size_t at = PositionOf(maker);
    if (at != kNone && --entries[at].references == 0) Leave(at);
  }
  void RemoveAll(ReferenceMaker* maker) {
    size_t at = PositionOf(maker);
    if (at != kNone) Leave(at);
  }

  ReferenceMaker* First() {  // while not Empty()
    while (!entries[first].maker) ++first;
    return entries[first].maker;
  }
  ReferenceMaker* At(int i) const {
    for (size_t k = first; k < entries.size(); ++k)
      if (entries[k].maker && i-- == 0) return entries[k].maker;
    return nullptr;
  }

 private:
  size_t PositionOf(ReferenceMaker* maker) const {
    if (indexed) {
      auto it = index.find(maker);
      return it == index.end() ? kNone : it->second;
    }
    for (size_t k = first; k < entries.size(); ++k)
      if (entries[k].maker == maker) return k;
    return kNone;
  }
  void BuildIndex() {
    Index built;
    for (size_t k = first; k < entries.size(); ++k)
      if (entries[k].maker) built.emplace(entries[k].maker, k);
    index.swap(built);
    indexed = true;
  }
  void Leave(size_t at) {
    if (indexed) index.erase(entries[at].maker);
    entries[at] = Entry{nullptr, 0};
    --live;
    ++departures;
    if (entries.size() - live > static_cast<size_t>(live)) CloseHoles();
  }
  void CloseHoles() {
    size_t out = 0;
    for (size_t k = first; k < entries.size(); ++k) {
      if (!entries[k].maker) continue;
      entries[out] = entries[k];
      if (indexed) index.find(entries[out].maker)->second = out;
      ++out;
    }
    entries.resize(out);
    first = 0;
  }
};

namespace {

template <typename T>
T* Make() {
  MayAllocate();
  return new T;
}

// Most makers hold one target, in slot 0 (a scene element its block), and most targets have one
// maker that refers to them once: those keep that one pointer inline, tagged by its low bit,
// rather than a record or a list on the heap. A record or list, once made, stays until its
// owner goes, so that a delivery that holds on to a list never sees it go.
constexpr uintptr_t kInline = 1;

// A maker's references: none, the target of slot 0 inline, or a ReferenceRecord.
class References {
 public:
  explicit References(uintptr_t& bits) : bits_(bits) {}

  int Size() const { return IsRecord() ? Record()->Size() : bits_ ? 1 : 0; }
  int Held() const { return IsRecord() ? Record()->held : bits_ ? 1 : 0; }
  ReferenceTarget* At(int which) const {
    if (IsRecord()) return Record()->At(which);
    return which == 0 ? Inline() : nullptr;
  }
  // Room for slot `which`, so that the Set that follows cannot fail.
  void Reserve(int which) {
    if (!IsRecord() && which == 0) return;
    if (!IsRecord()) {
      ReferenceRecord* record = Make<ReferenceRecord>();
      try {
        record->Reserve(std::max(which, 0));
      } catch (...) {
        delete record;
        throw;
      }
      if (ReferenceTarget* first = Inline()) record->Set(0, first);
      bits_ = reinterpret_cast<uintptr_t>(record);
      return;
    }
    Record()->Reserve(which);
  }
  void Set(int which, ReferenceTarget* target) {
    if (IsRecord()) {
      Record()->Set(which, target);
    } else if (which == 0) {
      bits_ = target ? reinterpret_cast<uintptr_t>(target) | kInline : 0;
    }
  }
  void Free() {
    if (IsRecord()) delete Record();
    bits_ = 0;
  }

 private:
  bool IsRecord() const { return bits_ != 0 && !(bits_ & kInline); }
  ReferenceRecord* Record() const { return reinterpret_cast<ReferenceRecord*>(bits_); }
  ReferenceTarget* Inline() const {
    return bits_ & kInline ? reinterpret_cast<ReferenceTarget*>(bits_ & ~kInline) : nullptr;
  }

  uintptr_t& bits_;
};

// A target's dependents: none, one maker holding one reference inline, or a DependentList.
class Dependents {
 public:
  explicit Dependents(uintptr_t& bits) : bits_(bits) {}

  bool Empty() const { return IsList() ? List()->Empty() : bits_ == 0; }
  int Live() const { return IsList() ? List()->live : bits_ ? 1 : 0; }
  bool Has(ReferenceMaker* maker) const {
    return IsList() ? List()->Has(maker) : bits_ && Inline() == maker;
  }
  // Makers that left since the list was made; an inline maker counts none, since a delivery
  // that copies one maker asks before anything could have changed.
  unsigned Departures() const { return IsList() ? List()->departures : 0; }
  ReferenceMaker* First() const { return IsList() ? List()->First() : Inline(); }
  ReferenceMaker* At(int i) const {
    if (IsList()) return List()->At(i);
    return i == 0 ? Inline() : nullptr;
  }
  template <typename Vector>
  void CopyMakers(Vector& makers) const {
    if (!IsList()) {
      if (bits_) makers.push_back(Inline());
      return;
    }
    makers.reserve(List()->live);
    for (const DependentList::Entry& e : List()->entries)
      if (e.maker) makers.push_back(e.maker);
  }

  // Room for one more reference of `maker`, so that the Add that follows cannot fail.
  void Reserve(ReferenceMaker* maker) {
    if (bits_ == 0) return;
    if (!IsList()) {
      DependentList* list = Make<DependentList>();
      try {
        list->Reserve(Inline());
        list->Add(Inline());
        list->Reserve(maker);
      } catch (...) {
        delete list;
        throw;
      }
      bits_ = reinterpret_cast<uintptr_t>(list);
      return;
    }
    List()->Reserve(maker);
  }
  void Add(ReferenceMaker* maker) {
    if (IsList())
      List()->Add(maker);
    else
      bits_ = reinterpret_cast<uintptr_t>(maker) | kInline;  // empty, as Reserve left it
  }
  void RemoveOne(ReferenceMaker* maker) {
    if (IsList())
      List()->RemoveOne(maker);
    else if (Has(maker))
      bits_ = 0;
  }
  void RemoveAll(ReferenceMaker* maker) {
    if (IsList())
      List()->RemoveAll(maker);
    else if (Has(maker))
      bits_ = 0;
  }
  void Free() {
    if (IsList()) delete List();
    bits_ = 0;
  }

 private:
  bool IsList() const { return bits_ != 0 && !(bits_ & kInline); }
  DependentList* List() const { return reinterpret_cast<DependentList*>(bits_); }
  ReferenceMaker* Inline() const { return reinterpret_cast<ReferenceMaker*>(bits_ & ~kInline); }

  uintptr_t& bits_;
};

}  // namespace

// The graph's operations that need both sides of a reference.
struct ReferenceGraph {
  // Everything a new reference needs, made before anything changes: afterwards only
  // operations that cannot fail remain.
  static void MakeRoom(ReferenceMaker* maker, int which, ReferenceTarget* target) {
    References(maker->references_).Reserve(which);
    Dependents(target->dependents_).Reserve(maker);
  }

  // Depth first, with a stack of its own: a long chain of references must not run out of
  // the thread's stack.
  static bool Reaches(ReferenceMaker* from, ReferenceTarget* target) {
    if (References(from->references_).Held() == 0) return false;
    MakerSet seen;
    GraphVector<ReferenceMaker*> pending{from};
    while (!pending.empty()) {
      ReferenceMaker* maker = pending.back();
      pending.pop_back();
      References refs(maker->references_);
      if (refs.Held() == 0 || !seen.insert(maker).second) continue;
      for (int which = 0; which < refs.Size(); ++which) {
        ReferenceTarget* held = refs.At(which);
        if (held == target) return true;
        if (held) pending.push_back(held);
      }
    }
    return false;
  }

  // The message from `target` to its dependents and, for a change, on up the graph. `told`
  // holds the makers this notification has reached, so that each is told once.
  static void Deliver(ReferenceTarget* target, Interval changeInt, PartID partID,
                      RefMessage message, MakerSet& told) {
    Watch self(target);
    Dependents dependents(target->dependents_);
    if (dependents.Empty()) return;
    // A copy, since the list may change under the calls below; while no maker has left the
    // list since the copy, every maker in it is still a dependent.
    GraphVector<ReferenceMaker*> makers;
    dependents.CopyMakers(makers);
    unsigned departures = dependents.Departures();
    for (ReferenceMaker* maker : makers) {
      if (self.gone) return;
      if (told.count(maker)) continue;
      if (dependents.Departures() != departures && !dependents.Has(maker))
        continue;  // let go of the target, or destroyed, meanwhile
      told.insert(maker);
      Watch watched(maker);
      PartID part = partID;
      RefResult r = maker->NotifyRefChanged(changeInt, target, part, message);
      if (watched.gone) continue;
      if (message == REFMSG_CHANGE && r != REF_STOP && maker->IsRefTarget())
        Deliver(static_cast<ReferenceTarget*>(maker), changeInt, part, message, told);
    }
  }

  // Slot `which` of `maker` made to hold `target` (maybe null), nothing checked but memory.
  static RefResult Replace(ReferenceMaker* maker, int which, ReferenceTarget* target, BOOL delOld) {
    ReferenceTarget* old = References(maker->references_).At(which);
    if (old == target) {
      maker->SetReference(which, target);
      return REF_SUCCEED;
    }
    // Emptying a slot needs no memory; filling one needs room on both sides.
    if (target) {
      try {
        MakeRoom(maker, which, target);
      } catch (...) {
        return REF_FAIL;
      }
    }
    References(maker->references_).Set(which, target);
    if (target) Dependents(target->dependents_).Add(maker);
    maker->SetReference(which, target);
    if (target) target->RefTaken(maker, which);
    if (old) Release(maker, which, old, delOld);
    return REF_SUCCEED;
  }

  // What is left to do once `maker` no longer refers to `target` from `which`.
  static void Release(ReferenceMaker* maker, int which, ReferenceTarget* target, BOOL delOld) {
    Dependents(target->dependents_).RemoveOne(maker);
    target->RefReleased(maker, which);
    if (delOld && Dependents(target->dependents_).Empty() && !IsDying(target)) target->DeleteThis();
  }
};

void FailReferenceAllocation(int after) { allocationsBeforeFailure = after < 0 ? -1 : after; }

ReferenceMaker::ReferenceMaker() : references_(0) {}

ReferenceMaker::~ReferenceMaker() {
  Dying dying(this);
  References refs(references_);
  // Slot by slot from the live record: deleting one target may destroy another that this maker
  // also holds, which then empties its own slot.
  for (int which = 0; which < refs.Size(); ++which) {
    ReferenceTarget* target = refs.At(which);
    if (!target) continue;
    refs.Set(which, nullptr);
    ReferenceGraph::Release(this, which, target, TRUE);
  }
  refs.Free();
}

int ReferenceMaker::NumRefs() { return 0; }
RefTargetHandle ReferenceMaker::GetReference(int) { return nullptr; }
void ReferenceMaker::SetReference(int, RefTargetHandle) {}
RefResult ReferenceMaker::NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) {
  return REF_SUCCEED;
}

IOResult ReferenceMaker::Save(ISave*) { return IO_OK; }
IOResult ReferenceMaker::Load(ILoad*) { return IO_OK; }

RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle newtarg, BOOL delOld) {
  if (which < 0 || which >= NumRefs() || IsDying(this)) return REF_FAIL;
  if (newtarg) {
    if (IsDying(newtarg)) return REF_FAIL;
    if (IsRefTarget()) {
      auto* self = static_cast<ReferenceTarget*>(this);
      if (newtarg == self) return REF_FAIL;
      try {
        if (ReferenceGraph::Reaches(newtarg, self)) return REF_FAIL;
      } catch (...) {
        return REF_FAIL;
      }
    }
  }
  return ReferenceGraph::Replace(this, which, newtarg, delOld);
}

RefResult ReferenceMaker::DeleteReference(int which) {
  return ReplaceReference(which, nullptr, TRUE);
}

// From the record rather than through DeleteReference, so that a slot that NumRefs no
// longer counts is released too.
RefResult ReferenceMaker::DeleteAllRefsFromMe() {
  // In slot order; a pass that released something looks again, for references that the
  // releases themselves made.
  References refs(references_);
  for (bool released = true; released && refs.Held() > 0;) {
    released = false;
    for (int which = 0; which < refs.Size(); ++which) {
      if (!refs.At(which)) continue;
      released = true;
      ReferenceGraph::Replace(this, which, nullptr, TRUE);
    }
  }
  return REF_SUCCEED;
}

bool ReferenceMaker::DependsOn(ReferenceTarget* target) {
  try {
    return ReferenceGraph::Reaches(this, target);
  } catch (...) {
    return true;
  }
}

ReferenceTarget::ReferenceTarget() : dependents_(0) {}

ReferenceTarget::~ReferenceTarget() {
  Dying dying(this);
  Dependents dependents(dependents_);
  // From the live list, one maker at a time: a maker told may destroy others, which then
  // take themselves off the list, or are marked dying and skipped.
  while (!dependents.Empty()) {
    ReferenceMaker* maker = dependents.First();
    dependents.RemoveAll(maker);
    bool told = !IsDying(maker);
    References refs(maker->references_);
    for (int which = 0; which < refs.Size(); ++which) {
      if (refs.At(which) != this) continue;
      refs.Set(which, nullptr);
      if (told) maker->SetReference(which, nullptr);
    }
    if (!told) continue;
    PartID part = PART_ALL;
    maker->NotifyRefChanged(FOREVER, this, part, REFMSG_TARGET_DELETED);
  }
  dependents.Free();
}

RefTargetHandle ReferenceTarget::Clone(RemapDir&) { return nullptr; }

void ReferenceTarget::RefTaken(ReferenceMaker*, int) {}
void ReferenceTarget::RefReleased(ReferenceMaker*, int) {}

RefResult ReferenceTarget::NotifyDependents(Interval changeInt, PartID partID, RefMessage message) {
  try {
    MakerSet told;
    ReferenceGraph::Deliver(this, changeInt, partID, message, told);
  } catch (...) {
    return REF_FAIL;
  }
  return REF_SUCCEED;
}

int ReferenceTarget::NumDependents() { return Dependents(dependents_).Live(); }

ReferenceMaker* ReferenceTarget::GetDependent(int i) {
  if (i < 0 || i >= NumDependents()) return nullptr;
  return Dependents(dependents_).At(i);
}
