// PostLoadCallback: work that an object leaves for the end of a load. An object reads its own
// data before the host gives it its references (its parameter block among them), so what needs
// those, such as a value to set in its block, waits until the host calls AfterLoad.
//
// The host calls each callback registered through ILoad::RegisterPostLoadCallback once, in the
// order registered, after every object of the file has read its data and every reference is
// made, and before the load returns to whoever asked for it; it calls none when the load fails.
// A change that a callback makes is part of what was loaded, not an edit. The callback belongs to
// the object that registered it and must live until the load ends (a member does: the host holds
// every loaded object until then).
#pragma once

class PostLoadCallback {
 public:
  virtual void AfterLoad() = 0;

 protected:
  ~PostLoadCallback() = default;
};
