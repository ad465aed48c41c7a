// CopyOperation: the host's RemapDir for one copy of part of the reference graph.
// CloneRef clones each target once and hands out that same copy every later time,
// so that targets shared in the original are shared in the copy.
//
// The operation holds every copy it made until it ends, as a reference: a copy
// that nothing took by then (the part of a copy that failed) is deleted with it,
// and one that was taken lives on. A target whose Clone gives null makes CloneRef
// give null; the caller treats that as a failed copy.
#pragma once

#include <map>
#include <vector>

#include "reference_holder.h"
#include "remap_dir.h"

class CopyOperation : public RemapDir {
 public:
  ReferenceTarget* CloneRef(ReferenceTarget* target) override;
  ReferenceTarget* FindMapping(ReferenceTarget* from) override;
  void AddEntry(ReferenceTarget* from, ReferenceTarget* to) override;

  // The copy of `target`, which the caller must take as a reference before the operation
  // ends; null when it could not be made.
  ReferenceTarget* Copy(ReferenceTarget* target) { return CloneRef(target); }

 private:
  std::map<ReferenceTarget*, ReferenceTarget*> copies_;
  ReferenceHolder made_;
};
