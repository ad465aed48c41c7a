// RemapDir: one copy operation of the reference graph. CloneRef hands out the
// copy of a target, cloning it the first time it is asked for within this
// operation and giving the same copy every later time, so that a target shared
// in the original stays shared in the copy.
//
// The host implements this interface; plug-ins only call it from their Clone.
#pragma once

class ReferenceTarget;

class RemapDir {
 public:
  // The copy of `target` (null for null, and null when it cannot be copied).
  virtual ReferenceTarget* CloneRef(ReferenceTarget* target) = 0;
  // The copy already made of `from` within this operation, or null.
  virtual ReferenceTarget* FindMapping(ReferenceTarget* from) = 0;
  // Records `to` as the copy of `from`, for targets that clone themselves.
  virtual void AddEntry(ReferenceTarget* from, ReferenceTarget* to) = 0;

 protected:
  ~RemapDir() = default;
};
