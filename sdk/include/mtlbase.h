// MtlBase: what materials and textures share: a name, a G-buffer id, sub-texture
// slots, an update for a time and a validity.
#pragma once

#include "reference.h"

class Texmap;

class CORE_API MtlBase : public ReferenceTarget {
 public:
  MtlBase();
  ~MtlBase() override;

  // Copies the base part: the name and the G-buffer id.
  MtlBase& operator=(const MtlBase& other);

  const CStr& GetName() const { return name_; }
  void SetName(const char* name);

  // The texture's own G-buffer id, 0 for none.
  unsigned int gbufID;
  unsigned int GetGBufID() const { return gbufID; }
  void SetGBufID(unsigned int id) { gbufID = id; }

  virtual int NumSubTexmaps();                      // 0
  virtual Texmap* GetSubTexmap(int i);              // null
  virtual void SetSubTexmap(int i, Texmap* m);      // ignores it
  virtual CStr GetSubTexmapSlotName(int i);         // empty
  // The slot's name as the track view shows it: the slot name, followed by the
  // name of the sub-texture when the slot holds one ("Map: Checker").
  CStr GetSubTexmapTVName(int i);

  // Brings cached values up to date for time t and narrows `valid` to the
  // times for which they hold. Default: nothing is cached.
  virtual void Update(TimeValue t, Interval& valid);
  virtual void Reset();                      // nothing
  virtual Interval Validity(TimeValue t);    // FOREVER

 private:
  CStr name_;
};
