#include "reference.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

// The references a maker has made, by slot. This record, not the maker's own
// GetReference, is what the graph's bookkeeping trusts.
struct ReferenceRecord {
  std::vector<std::pair<int, ReferenceTarget*>> slots;

  ReferenceTarget* At(int which) const {
    for (const auto& s : slots)
      if (s.first == which) return s.second;
    return nullptr;
  }
  void Set(int which, ReferenceTarget* target) {
    Erase(which);
    if (target) slots.emplace_back(which, target);
  }
  void Erase(int which) {
    slots.erase(std::remove_if(slots.begin(), slots.end(),
                               [which](const auto& s) { return s.first == which; }),
                slots.end());
  }
};

// One entry for each reference made to the target; a maker that refers to it
// twice is listed twice.
struct DependentList {
  std::vector<ReferenceMaker*> makers;

  void RemoveOne(ReferenceMaker* maker) {
    auto it = std::find(makers.begin(), makers.end(), maker);
    if (it != makers.end()) makers.erase(it);
  }
  std::vector<ReferenceMaker*> Distinct() const {
    std::vector<ReferenceMaker*> out;
    for (ReferenceMaker* m : makers)
      if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    return out;
  }
};

// Walks the graph downwards, from a maker to what it refers to.
struct ReferenceGraph {
  static bool Reaches(ReferenceMaker* from, ReferenceTarget* target,
                      std::set<ReferenceMaker*>& seen) {
    if (!seen.insert(from).second) return false;
    for (const auto& s : from->record_->slots)
      if (s.second == target || Reaches(s.second, target, seen)) return true;
    return false;
  }
};

ReferenceMaker::ReferenceMaker() : record_(new ReferenceRecord) {}

ReferenceMaker::~ReferenceMaker() {
  std::vector<std::pair<int, ReferenceTarget*>> slots;
  slots.swap(record_->slots);
  delete record_;
  record_ = nullptr;
  for (const auto& s : slots) {
    ReferenceTarget* target = s.second;
    target->dependents_->RemoveOne(this);
    if (target->dependents_->makers.empty()) target->DeleteThis();
  }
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
  if (newtarg && IsRefTarget()) {
    auto* self = static_cast<ReferenceTarget*>(this);
    if (newtarg == self || newtarg->DependsOn(self)) return REF_FAIL;
  }
  ReferenceTarget* old = record_->At(which);
  SetReference(which, newtarg);
  if (old == newtarg) return REF_SUCCEED;

  record_->Set(which, newtarg);
  if (newtarg) newtarg->dependents_->makers.push_back(this);
  if (old) {
    old->dependents_->RemoveOne(this);
    if (delOld && old->dependents_->makers.empty()) old->DeleteThis();
  }
  return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteReference(int which) {
  return ReplaceReference(which, nullptr, TRUE);
}

RefResult ReferenceMaker::DeleteAllRefsFromMe() {
  while (!record_->slots.empty()) DeleteReference(record_->slots.front().first);
  return REF_SUCCEED;
}

bool ReferenceMaker::DependsOn(ReferenceTarget* target) {
  std::set<ReferenceMaker*> seen;
  return ReferenceGraph::Reaches(this, target, seen);
}


ReferenceTarget::ReferenceTarget() : dependents_(new DependentList) {}

ReferenceTarget::~ReferenceTarget() {
  std::vector<ReferenceMaker*> makers = dependents_->Distinct();
  dependents_->makers.clear();
  for (ReferenceMaker* maker : makers) {
    std::vector<int> held;
    for (const auto& s : maker->record_->slots)
      if (s.second == this) held.push_back(s.first);
    for (int which : held) {
      maker->record_->Erase(which);
      maker->SetReference(which, nullptr);
    }
    PartID part = PART_ALL;
    maker->NotifyRefChanged(FOREVER, this, part, REFMSG_TARGET_DELETED);
  }
  delete dependents_;
  dependents_ = nullptr;
}

RefTargetHandle ReferenceTarget::Clone(RemapDir&) { return nullptr; }

RefResult ReferenceTarget::NotifyDependents(Interval changeInt, PartID partID,
                                            RefMessage message) {
  for (ReferenceMaker* maker : dependents_->Distinct()) {
    PartID part = partID;
    RefResult r = maker->NotifyRefChanged(changeInt, this, part, message);
    if (message == REFMSG_CHANGE && r != REF_STOP && maker->IsRefTarget())
      static_cast<ReferenceTarget*>(maker)->NotifyDependents(changeInt, part, message);
  }
  return REF_SUCCEED;
}

int ReferenceTarget::NumDependents() { return static_cast<int>(dependents_->Distinct().size()); }

ReferenceMaker* ReferenceTarget::GetDependent(int i) {
  std::vector<ReferenceMaker*> makers = dependents_->Distinct();
  return i >= 0 && i < static_cast<int>(makers.size()) ? makers[i] : nullptr;
}
