// ReferenceHolder: a maker that holds any number of targets as its references
// and lets go of them all when it goes; a target that nothing else holds is then
// deleted by the graph. Loading and copying keep what they made in one until the
// operation ends, so that a failed operation leaves nothing behind.
#pragma once

#include <vector>

#include "reference.h"

class ReferenceHolder : public ReferenceMaker {
 public:
  ~ReferenceHolder() override { DeleteAllRefsFromMe(); }

  // Takes `target` as a new reference; false, holding nothing, when memory or the graph
  // refuses it.
  bool Hold(ReferenceTarget* target) {
    try {
      refs_.push_back(nullptr);
    } catch (...) {
      return false;
    }
    if (ReplaceReference(NumRefs() - 1, target, FALSE) == REF_SUCCEED) return true;
    refs_.pop_back();
    return false;
  }

  int NumRefs() override { return static_cast<int>(refs_.size()); }
  RefTargetHandle GetReference(int i) override {
    return i >= 0 && i < NumRefs() ? refs_[i] : nullptr;
  }
  void SetReference(int i, RefTargetHandle target) override {
    if (i >= 0 && i < NumRefs()) refs_[i] = target;
  }

 private:
  std::vector<ReferenceTarget*> refs_;
};
