#include "reference.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Room for one more element, growing geometrically so that a maker or target with many
// references costs amortised constant time per reference.
template <typename V>
void ReserveOneMore(V& v) {
  if (v.size() == v.capacity()) v.reserve(v.empty() ? 4 : 2 * v.size());
}

// The references a maker has made, by slot. This record, not the maker's own
// GetReference, is what the graph's bookkeeping trusts.
struct ReferenceRecord {
  // Sorted by slot, for a maker of many. An emptied slot stays as a hole (a null target), so
  // that releasing every reference in slot order costs no shifting.
  GraphVector<std::pair<int, ReferenceTarget*>> slots;

  GraphVector<std::pair<int, ReferenceTarget*>>::iterator Find(int which) {
    return std::lower_bound(slots.begin(), slots.end(), which,
                            [](const auto& s, int w) { return s.first < w; });
  }
  ReferenceTarget* At(int which) {
    auto at = Find(which);
    return at != slots.end() && at->first == which ? at->second : nullptr;
  }
  // Room for one more slot, so that the Set that follows cannot fail.
  void Reserve() { ReserveOneMore(slots); }
  void Set(int which, ReferenceTarget* target) {
    auto at = Find(which);
    bool found = at != slots.end() && at->first == which;
    if (found)
      at->second = target;
    else if (target)
      slots.emplace(at, which, target);
  }
  // The first slot that holds `target`, or -1.
  int SlotOf(ReferenceTarget* target) const {
    for (const auto& s : slots)
      if (s.second == target) return s.first;
    return -1;
  }
};

// The makers that refer to the target, each once, in the order they first did, with the number
// of their references to it.
struct DependentList {
  struct Entry {
    ReferenceMaker* maker;
    int references;
  };
  GraphVector<Entry> entries;
  unsigned departures = 0;  // makers gone from the list: a delivery's copy of it may be stale

  // Room for one more maker, so that the Add that follows cannot fail.
  void Reserve() { ReserveOneMore(entries); }
  bool Empty() const { return entries.empty(); }
  GraphVector<Entry>::iterator Find(ReferenceMaker* maker) {
    return std::find_if(entries.begin(), entries.end(),
                        [maker](const Entry& e) { return e.maker == maker; });
  }
  bool Has(ReferenceMaker* maker) { return Find(maker) != entries.end(); }
  void Add(ReferenceMaker* maker) {
    auto it = Find(maker);
    if (it != entries.end())
      ++it->references;
    else
      entries.push_back(Entry{maker, 1});
  }
  void RemoveOne(ReferenceMaker* maker) {
    auto it = Find(maker);
    if (it == entries.end() || --it->references > 0) return;
    entries.erase(it);
    ++departures;
  }
  void RemoveAll(ReferenceMaker* maker) {
    auto it = Find(maker);
    if (it == entries.end()) return;
    entries.erase(it);
    ++departures;
  }
};

namespace {

template <typename T>
T* Make() {
  MayAllocate();
  return new T;
}

}  // namespace

// The graph's operations that need both sides of a reference.
struct ReferenceGraph {
  // Everything a new reference needs, made before anything changes: afterwards only
  // operations that cannot fail remain.
  static void MakeRoom(ReferenceMaker* maker, ReferenceTarget* target) {
    if (!maker->record_) maker->record_ = Make<ReferenceRecord>();
    maker->record_->Reserve();
    if (!target->dependents_) target->dependents_ = Make<DependentList>();
    target->dependents_->Reserve();
  }

  // Depth first, with a stack of its own: a long chain of references must not run out of
  // the thread's stack.
  static bool Reaches(ReferenceMaker* from, ReferenceTarget* target) {
    if (!from->record_ || from->record_->slots.empty()) return false;
    MakerSet seen;
    GraphVector<ReferenceMaker*> pending{from};
    while (!pending.empty()) {
      ReferenceMaker* maker = pending.back();
      pending.pop_back();
      if (!maker->record_ || !seen.insert(maker).second) continue;
      for (const auto& s : maker->record_->slots) {
        if (s.second == target) return true;
        if (s.second) pending.push_back(s.second);
      }
    }
    return false;
  }

  // The message from `target` to its dependents and, for a change, on up the graph. `told`
  // holds the makers this notification has reached, so that each is told once.
  static void Deliver(ReferenceTarget* target, Interval changeInt, PartID partID,
                      RefMessage message, MakerSet& told) {
    Watch self(target);
    if (!target->dependents_) return;
    // A copy, since the list may change under the calls below; while no maker has left the
    // list since the copy, every maker in it is still a dependent.
    DependentList* list = target->dependents_;
    GraphVector<ReferenceMaker*> makers;
    makers.reserve(list->entries.size());
    for (const DependentList::Entry& e : list->entries) makers.push_back(e.maker);
    unsigned departures = list->departures;
    for (ReferenceMaker* maker : makers) {
      if (self.gone) return;
      if (told.count(maker)) continue;
      if (list->departures != departures && !list->Has(maker))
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
    ReferenceTarget* old = maker->record_ ? maker->record_->At(which) : nullptr;
    if (old == target) {
      maker->SetReference(which, target);
      return REF_SUCCEED;
    }
    // Emptying a slot needs no memory; filling one needs room on both sides.
    if (target) {
      try {
        MakeRoom(maker, target);
      } catch (...) {
        return REF_FAIL;
      }
    }
    maker->record_->Set(which, target);
    if (target) target->dependents_->Add(maker);
    maker->SetReference(which, target);
    if (target) target->RefTaken(maker, which);
    if (old) Release(maker, which, old, delOld);
    return REF_SUCCEED;
  }

  // What is left to do once `maker` no longer refers to `target` from `which`.
  static void Release(ReferenceMaker* maker, int which, ReferenceTarget* target, BOOL delOld) {
    target->dependents_->RemoveOne(maker);
    target->RefReleased(maker, which);
    if (delOld && target->dependents_->Empty() && !IsDying(target)) target->DeleteThis();
  }
};

void FailReferenceAllocation(int after) { allocationsBeforeFailure = after < 0 ? -1 : after; }

ReferenceMaker::ReferenceMaker() : record_(nullptr) {}

ReferenceMaker::~ReferenceMaker() {
  Dying dying(this);
  if (!record_) return;
  // One slot at a time from the live record: deleting one target may destroy another that
  // this maker also holds, which then takes itself out of the record.
  for (size_t i = 0; i < record_->slots.size(); ++i) {
    auto [which, target] = record_->slots[i];
    if (!target) continue;
    record_->slots[i].second = nullptr;
    ReferenceGraph::Release(this, which, target, TRUE);
  }
  delete record_;
  record_ = nullptr;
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
  for (bool released = true; released && record_;) {
    released = false;
    for (size_t i = 0; record_ && i < record_->slots.size(); ++i) {
      if (!record_->slots[i].second) continue;
      released = true;
      int which = record_->slots[i].first;
      if (ReferenceGraph::Replace(this, which, nullptr, TRUE) == REF_FAIL) return REF_FAIL;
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

ReferenceTarget::ReferenceTarget() : dependents_(nullptr) {}

ReferenceTarget::~ReferenceTarget() {
  Dying dying(this);
  if (!dependents_) return;
  // From the live list, one maker at a time: a maker told may destroy others, which then
  // take themselves off the list, or are marked dying and skipped.
  while (!dependents_->Empty()) {
    ReferenceMaker* maker = dependents_->entries.front().maker;
    dependents_->RemoveAll(maker);
    bool told = !IsDying(maker);
    ReferenceRecord* record = maker->record_;
    for (int which; (which = record->SlotOf(this)) >= 0;) {
      record->Set(which, nullptr);
      if (told) maker->SetReference(which, nullptr);
    }
    if (!told) continue;
    PartID part = PART_ALL;
    maker->NotifyRefChanged(FOREVER, this, part, REFMSG_TARGET_DELETED);
  }
  delete dependents_;
  dependents_ = nullptr;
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

int ReferenceTarget::NumDependents() {
  return dependents_ ? static_cast<int>(dependents_->entries.size()) : 0;
}

ReferenceMaker* ReferenceTarget::GetDependent(int i) {
  if (i < 0 || i >= NumDependents()) return nullptr;
  return dependents_->entries[i].maker;
}
