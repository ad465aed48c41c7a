/*
 * Holds the texture's references and cached parameters and keeps them consistent for the shading
 * code. A change message from a reference empties validInterval, and the next Update outside that
 * interval rereads the block, rebuilds activeSubMap and updates the sub-textures. Evaluation reads
 * only those cached members, so Update has to run before sampling at a new time. Index checks go
 * through IsSlot, and in the reference functions any index other than 0 or 1 means the parameter
 * block.
 */
#include "orvanti_tex.h"

#include "bitmap_manager.h"
#include "module/orvanti_class_desc.h"
#include "module/orvanti_class_id.h"
#include "module/string_table.h"
#include "orvanti_param_block.h"
#include "resource.h"

namespace {

constexpr int kPreviewWidth = 108;
constexpr int kPreviewHeight = 93;

bool IsSlot(int i) { return i == 0 || i == 1; }

}  // namespace

OrvantiTex::OrvantiTex()
    : validInterval(NEVER),
      subMap{nullptr, nullptr},
      materialId(5),
      threshold(0.75f),
      previewBitmap(nullptr),
      previewWidth(kPreviewWidth),
      previewHeight(kPreviewHeight),
      subMapOn{TRUE, TRUE},
      paramBlock(nullptr),
      activeSubMap{nullptr, nullptr} {
  // Reset tests previewBitmap and drops both slot references, so the initialisers above must have
  // nulled those pointers first.
  Reset();
}

OrvantiTex::~OrvantiTex() {
  if (previewBitmap) previewBitmap->DeleteThis();
}

void OrvantiTex::GetClassName(CStr& name) { name = GetString(IDS_CLASS_NAME); }
Class_ID OrvantiTex::ClassID() { return ORVANTI_CLASS_ID; }
SClass_ID OrvantiTex::SuperClassID() { return TEXMAP_CLASS_ID; }
void OrvantiTex::DeleteThis() { delete this; }

int OrvantiTex::NumRefs() { return 3; }

RefTargetHandle OrvantiTex::GetReference(int i) {
  if (IsSlot(i)) return subMap[i];
  return paramBlock;
}

void OrvantiTex::SetReference(int i, RefTargetHandle rtarg) {
  if (IsSlot(i))
    subMap[i] = static_cast<Texmap*>(rtarg);
  else
    paramBlock = static_cast<IParamBlock2*>(rtarg);
  ActivateSlots();
}

void OrvantiTex::ActivateSlots() {
  // A slot that is switched off keeps its reference in subMap and only evaluates as empty, so
  // switching it on again needs no new assignment.
  for (int i = 0; i < 2; ++i) activeSubMap[i] = subMapOn[i] ? subMap[i] : nullptr;
}

int OrvantiTex::NumSubs() { return 3; }

Animatable* OrvantiTex::SubAnim(int i) {
  if (IsSlot(i)) return subMap[i];
  return paramBlock;
}

CStr OrvantiTex::SubAnimName(int i) {
  if (IsSlot(i)) return GetSubTexmapTVName(i);
  return CStr();
}

RefResult OrvantiTex::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID&,
                                       RefMessage message) {
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  validInterval.SetEmpty();
  // The null test matters while there is no block: a null hTarget would equal the null paramBlock,
  // which is then dereferenced.
  if (hTarget && hTarget == paramBlock)
    orvtParamBlockDesc.cd->InvalidateUI(&orvtParamBlockDesc, paramBlock->LastNotifyParamID(),
                                        -1);
  return REF_SUCCEED;
}

int OrvantiTex::NumParamBlocks() { return 1; }
IParamBlock2* OrvantiTex::GetParamBlock(int) { return paramBlock; }

IParamBlock2* OrvantiTex::GetParamBlockByID(BlockID id) {
  return paramBlock && paramBlock->ID() == id ? paramBlock : nullptr;
}

int OrvantiTex::NumSubTexmaps() { return 2; }

Texmap* OrvantiTex::GetSubTexmap(int i) { return IsSlot(i) ? subMap[i] : nullptr; }

// Only the two slots are sub-textures: any other index would reach the
// parameter block's reference, so it is ignored.
void OrvantiTex::SetSubTexmap(int i, Texmap* m) {
  if (!IsSlot(i)) return;
  ReplaceReference(i, m, TRUE);
  // The cast works because the parameter ids map (0) and mask (1) equal the slot numbers.
  orvtParamBlockDesc.cd->InvalidateUI(&orvtParamBlockDesc, static_cast<ParamID>(i), -1);
  validInterval.SetEmpty();
}

CStr OrvantiTex::GetSubTexmapSlotName(int i) {
  switch (i) {
    case 0:
      return CStr(GetString(IDS_TEXTURE_INPUT));
    case 1:
      return CStr(GetString(IDS_MASK_TEXTURE));
    default:
      return CStr();
  }
}

void OrvantiTex::Update(TimeValue t, Interval& valid) {
  if (!validInterval.InInterval(t)) {
    // Starts at the widest interval, which each read below can only narrow: values holding for 0
    // to 100 and 50 to 200 leave 50 to 100.
    validInterval.SetInfinite();
    if (paramBlock) {
      paramBlock->GetValue(mapEnabled, t, subMapOn[0], validInterval, 0);
      paramBlock->GetValue(maskEnabled, t, subMapOn[1], validInterval, 0);
      paramBlock->GetValue(MaterialID, t, materialId, validInterval, 0);
      paramBlock->GetValue(Threshold, t, threshold, validInterval, 0);
    }
    // Must follow the reads above, which may have changed subMapOn.
    ActivateSlots();
    // Goes through subMap, so a switched-off sub-texture is updated too and still narrows the
    // interval.
    for (int i = 0; i < 2; ++i)
      if (subMap[i]) subMap[i]->Update(t, validInterval);
  }
  valid &= validInterval;
}

void OrvantiTex::Reset() {
  validInterval.SetEmpty();
  for (int i = 0; i < 2; ++i) {
    DeleteReference(i);
    subMapOn[i] = TRUE;
  }
  ActivateSlots();
  orvantiClassDesc.MakeAutoParamBlocks(this);

  previewWidth = kPreviewWidth;
  previewHeight = kPreviewHeight;
  if (previewBitmap) previewBitmap->DeleteThis();
  previewInfo.SetWidth(static_cast<WORD>(previewWidth));
  previewInfo.SetHeight(static_cast<WORD>(previewHeight));
  previewInfo.SetType(BMM_GRAY_16);
  previewBitmap = TheManager->Create(&previewInfo);
}

Interval OrvantiTex::Validity(TimeValue t) {
  Interval local = NEVER;
  // Called to refresh validInterval; local starts empty, stays empty and is discarded.
  Update(t, local);
  return validInterval;
}
