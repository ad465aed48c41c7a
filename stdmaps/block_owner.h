// BlockOwner: what every class of the module shares, written once.
//
// The object's parameters are one block, its reference 0, made by its class descriptor
// (P_AUTO_CONSTRUCT with reference 0). Its sub-textures, when it has any, are texmap parameters
// that are its references 1..kMaps (P_OWNERS_REF, p_refno i + 1, p_subtexno i). Update reads the
// block into the derived class's cache (ReadBlock) only when the time leaves the cached
// interval, and any change of the block or of a sub-texture empties that interval; evaluation
// then reads only the cache. A copy clones the block and the sub-textures through the RemapDir;
// saving writes the base-class header only, since the block and the sub-textures are
// references that the host saves.
#pragma once

#include <array>
#include <new>

#include "iload.h"
#include "isave.h"
#include "stdmaps_instance.h"
#include "param_block.h"
#include "param_map.h"
#include "remap_dir.h"
#include "stdmaps_resource.h"
#include "std_class_desc.h"
#include "texmap.h"

// The bounds of each channel of every colour parameter: no negative light, and so little more
// than any picture needs that no sum of colours overflows a float (a colour of 1e308 in a scene
// file was an infinity).
constexpr double kColourLow = 0.0, kColourHigh = 1e6;

template <typename Derived, typename Base, int kMaps>
class BlockOwner : public Base {
 public:
  IParamBlock2* paramBlock = nullptr;
  std::array<Texmap*, kMaps> maps{};  // sub-texture slot i is reference i + 1
  Interval validInterval;             // empty: the cache must be read again

  explicit BlockOwner(StdClassDesc& desc) : desc_(desc) {}

  void DeleteThis() override { delete this; }
  void GetClassName(CStr& name) override { name = desc_.ClassName(); }
  Class_ID ClassID() override { return desc_.ClassID(); }

  int NumRefs() override { return 1 + kMaps; }
  RefTargetHandle GetReference(int i) override {
    if (i == 0) return paramBlock;
    return IsMapRef(i) ? maps[i - 1] : nullptr;
  }
  void SetReference(int i, RefTargetHandle target) override {
    if (i == 0)
      paramBlock = static_cast<IParamBlock2*>(target);
    else if (IsMapRef(i))
      maps[i - 1] = static_cast<Texmap*>(target);
  }
  int NumSubs() override { return NumRefs(); }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  CStr SubAnimName(int i) override {
    if (i == 0) return CStr(GetString(IDS_PARAMETERS));
    return IsMapRef(i) ? this->GetSubTexmapTVName(i - 1) : CStr();
  }

  // A change of the block also refreshes that one parameter's controls in an open rollup.
  RefResult NotifyRefChanged(Interval, RefTargetHandle from, PartID&, RefMessage message) override {
    if (message != REFMSG_CHANGE && message != REFMSG_TARGET_DELETED) return REF_SUCCEED;
    validInterval.SetEmpty();
    if (message == REFMSG_CHANGE && paramBlock && from == paramBlock)
      desc_.InvalidateUI(paramBlock->GetDesc(), paramBlock->LastNotifyParamID(), -1);
    return REF_SUCCEED;
  }

  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? paramBlock : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override {
    return paramBlock && paramBlock->ID() == id ? paramBlock : nullptr;
  }

  int NumSubTexmaps() override { return kMaps; }
  Texmap* GetSubTexmap(int i) override { return IsMapRef(i + 1) ? maps[i] : nullptr; }
  void SetSubTexmap(int i, Texmap* m) override {
    if (IsMapRef(i + 1)) this->ReplaceReference(i + 1, m);
  }
  // The local name of the texmap parameter that is slot i.
  CStr GetSubTexmapSlotName(int i) override {
    ParamBlockDesc2* pbd = desc_.GetParamBlockDesc(0);
    for (int k = 0; pbd && k < pbd->Count(); ++k)
      if (pbd->GetParamDef(k).subTexNo == i) return CStr(GetString(pbd->GetParamDef(k).localName));
    return CStr();
  }

  void Update(TimeValue t, Interval& valid) override {
    if (!validInterval.InInterval(t)) {
      validInterval.SetInfinite();
      if (paramBlock) static_cast<Derived*>(this)->ReadBlock(t, validInterval);
      for (Texmap* m : maps)
        if (m) m->Update(t, validInterval);
    }
    valid &= validInterval;
  }
  Interval Validity(TimeValue t) override {
    Interval ignored = FOREVER;
    Update(t, ignored);
    return validInterval;
  }
  void Reset() override {
    validInterval.SetEmpty();
    for (int i = 1; i <= kMaps; ++i) this->DeleteReference(i);
    desc_.MakeAutoParamBlocks(this);
  }

  // Null when a reference that the original holds cannot be copied: a copy without it would
  // silently differ.
  RefTargetHandle Clone(RemapDir& remap) override {
    Derived* copy = new (std::nothrow) Derived();
    if (!copy) return nullptr;
    copy->MtlBase::operator=(*this);
    for (int i = 0; i < NumRefs(); ++i) {
      RefTargetHandle original = GetReference(i);
      RefTargetHandle cloned = remap.CloneRef(original);
      if ((original && !cloned) || copy->ReplaceReference(i, cloned) == REF_FAIL) {
        copy->DeleteThis();
        return nullptr;
      }
    }
    return copy;
  }

  // The rollup that the class descriptor builds from the block's description.
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override {
    return desc_.CreateParamDlgs(hwMtlEdit, imp, this);
  }

  IOResult Save(ISave* isave) override {
    isave->BeginChunk(MTL_HDR_CHUNK);
    IOResult result = MtlBase::Save(isave);
    isave->EndChunk();
    return result;
  }
  IOResult Load(ILoad* iload) override {
    validInterval.SetEmpty();
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
      IOResult read = iload->CurChunkID() == MTL_HDR_CHUNK
                          ? MtlBase::Load(iload)
                          : static_cast<Derived*>(this)->LoadChunk(iload);
      IOResult closed = iload->CloseChunk();
      if (read != IO_OK) return read;
      if (closed != IO_OK) return closed;
    }
    return result == IO_END ? IO_OK : result;
  }
  // A chunk of the derived class's own, after the header; a class that writes none has none.
  IOResult LoadChunk(ILoad*) { return IO_OK; }

 protected:
  StdClassDesc& Desc() { return desc_; }

 private:
  static bool IsMapRef(int i) { return i >= 1 && i <= kMaps; }

  StdClassDesc& desc_;
};
