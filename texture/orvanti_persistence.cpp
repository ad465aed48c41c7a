#include "orvanti_tex.h"

#include <new>

#include "iload.h"
#include "isave.h"
#include "orvanti_param_block.h"
#include "remap_dir.h"

IOResult OrvantiTex::Save(ISave* isave) {
  isave->BeginChunk(MTL_HDR_CHUNK);
  IOResult r = MtlBase::Save(isave);
  if (r != IO_OK) return r;
  isave->EndChunk();
  return IO_OK;
}

// IO_END closes the level; any other result of OpenChunk is a damaged stream, passed on rather
// than taken for the end.
IOResult OrvantiTex::Load(ILoad* iload) {
  IOResult opened;
  while ((opened = iload->OpenChunk()) == IO_OK) {
    IOResult step = IO_OK;
    if (iload->CurChunkID() == MTL_HDR_CHUNK) step = MtlBase::Load(iload);
    iload->CloseChunk();
    if (step != IO_OK) return step;
  }
  return opened == IO_END ? IO_OK : opened;
}

// A copy missing a sub-texture or its block would render differently from the source, so any
// part that cannot be had fails the whole copy. Deleting the unfinished copy releases what it
// already took; copies handed out by remap that nothing took are the copy operation's to free.
RefTargetHandle OrvantiTex::Clone(RemapDir& remap) {
  OrvantiTex* copy = new (std::nothrow) OrvantiTex();
  if (!copy) return nullptr;
  copy->MtlBase::operator=(*this);
  copy->validInterval.SetEmpty();

  auto fail = [copy]() -> RefTargetHandle {
    copy->DeleteThis();
    return nullptr;
  };
  for (int i = 0; i < 2; ++i) {
    copy->subMap[i] = nullptr;
    if (subMap[i]) {
      ReferenceTarget* sub = remap.CloneRef(subMap[i]);
      if (!sub || copy->ReplaceReference(i, sub, TRUE) != REF_SUCCEED) return fail();
    }
    copy->subMapOn[i] = subMapOn[i];
  }
  copy->ActivateSlots();
  ReferenceTarget* block = paramBlock ? remap.CloneRef(paramBlock) : nullptr;
  if (paramBlock && !block) return fail();
  if (copy->ReplaceReference(ORVT_PBLOCK_REF, block, TRUE) != REF_SUCCEED) return fail();
  return copy;
}
