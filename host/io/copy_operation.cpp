/*
 * Keeps a map from each original to its copy beside a holder of the copies, and drops a map entry
 * when the holder refuses its copy.
 */
#include "copy_operation.h"

ReferenceTarget* CopyOperation::CloneRef(ReferenceTarget* target) {
  if (!target) return nullptr;
  if (ReferenceTarget* copy = FindMapping(target)) return copy;
  ReferenceTarget* copy = target->Clone(*this);
  if (!copy) return nullptr;
  // A target that recorded itself while cloning has its entry already.
  if (FindMapping(target) == copy) return copy;
  try {
    copies_[target] = copy;
  } catch (...) {
    copy->DeleteThis();
    return nullptr;
  }
  if (!made_.Hold(copy)) {
    // The entry goes before the copy is deleted, so that no later lookup returns a dead pointer.
    copies_.erase(target);
    copy->DeleteThis();
    return nullptr;
  }
  return copy;
}

ReferenceTarget* CopyOperation::FindMapping(ReferenceTarget* from) {
  auto it = copies_.find(from);
  return it == copies_.end() ? nullptr : it->second;
}

void CopyOperation::AddEntry(ReferenceTarget* from, ReferenceTarget* to) {
  if (!from || !to) return;
  try {
    copies_[from] = to;
  } catch (...) {
    return;
  }
  if (!made_.Hold(to)) copies_.erase(from);
}
