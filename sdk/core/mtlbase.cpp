#include "mtlbase.h"

#include "texmap.h"

MtlBase::MtlBase() : gbufID(0) {}
MtlBase::~MtlBase() = default;

MtlBase& MtlBase::operator=(const MtlBase& other) {
  if (this != &other) {
    name_ = other.name_;
    gbufID = other.gbufID;
  }
  return *this;
}

void MtlBase::SetName(const char* name) { name_ = name; }

int MtlBase::NumSubTexmaps() { return 0; }
Texmap* MtlBase::GetSubTexmap(int) { return nullptr; }
void MtlBase::SetSubTexmap(int, Texmap*) {}
CStr MtlBase::GetSubTexmapSlotName(int) { return CStr(); }

CStr MtlBase::GetSubTexmapTVName(int i) {
  CStr name = GetSubTexmapSlotName(i);
  Texmap* sub = GetSubTexmap(i);
  if (!sub) return name;
  CStr subName = sub->GetName();
  if (subName.Length() == 0) sub->GetClassName(subName);
  name += ": ";
  name += subName;
  return name;
}

void MtlBase::Update(TimeValue, Interval&) {}
void MtlBase::Reset() {}
Interval MtlBase::Validity(TimeValue) { return FOREVER; }
