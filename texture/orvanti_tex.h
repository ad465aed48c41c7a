// OrvantiTex: passes its map through unchanged and, where its mask is brighter
// than a threshold, tags the sample with a material id in the G-buffer.
//
// References, sub-anims and sub-texture slots share one numbering: 0 the map,
// 1 the mask, 2 the parameter block (references and sub-anims only). Parameter
// values are read from the block only in Update, into the cached members,
// which hold for `validInterval`; anything that changes an input empties it.
//
// The data members are public because the shading, persistence and panel code
// read them by these names.
#pragma once

#include "bitmap.h"
#include "param_block.h"
#include "texmap.h"

class OrvantiTex : public Texmap {
 public:
  Interval validInterval;
  Texmap* subMap[2];
  int materialId;
  float threshold;
  BitmapInfo previewInfo;
  Bitmap* previewBitmap;
  int previewWidth;
  int previewHeight;
  BOOL subMapOn[2];
  IParamBlock2* paramBlock;
  // subMap[i] where subMapOn[i], else null: the slot that evaluation calls, one load and one
  // test a slot. Kept by ActivateSlots wherever either of the two changes.
  Texmap* activeSubMap[2];

  OrvantiTex();
  ~OrvantiTex() override;

  // Identity
  void GetClassName(CStr& name) override;
  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void DeleteThis() override;

  // References and sub-anims
  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle rtarg) override;
  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  CStr SubAnimName(int i) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message) override;

  // Parameter blocks
  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;

  // Sub-textures
  int NumSubTexmaps() override;
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* m) override;
  CStr GetSubTexmapSlotName(int i) override;

  // Time and state
  void Update(TimeValue t, Interval& valid) override;
  // activeSubMap from subMap and subMapOn: called by Update, SetReference, Reset and Clone.
  void ActivateSlots();
  void Reset() override;
  Interval Validity(TimeValue t) override;

  // Shading (orvanti_eval.cpp): the map's result unchanged; the sample tagged with
  // materialId where the mask's mono value is above the threshold. Reads only what Update
  // cached and writes only into sc.
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;

  // Saving, loading and copying (orvanti_persistence.cpp). The texture's own
  // data is one MTL_HDR_CHUNK holding the base-class header; the sub-textures
  // and the block travel as its references, through the host.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  // Null, with nothing left behind, when a part of the copy cannot be had.
  RefTargetHandle Clone(RemapDir& remap) override;

  // The rollup in the material editor (panel/)
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;
};
