#include "missing_object.h"

#include <map>
#include <new>

#include "chunk_reader.h"
#include "isave.h"
#include "mtl.h"
#include "remap_dir.h"
#include "texmap.h"

namespace {

// Stand-ins alive now. The graph is changed on one thread at a time, and so is this.
std::map<ReferenceTarget*, const MissingRecord*>& Registry() {
  static auto* registry = new std::map<ReferenceTarget*, const MissingRecord*>;
  return *registry;
}

// Writes the chunks of reader's open level again, as they were.
IOResult EmitLevel(ChunkReader& reader, ISave* isave, const char* bytes) {
  IOResult opened;
  while ((opened = reader.OpenChunk()) == IO_OK) {
    isave->BeginChunk(reader.CurChunkID());
    IOResult r = IO_OK;
    // A container goes one level deeper, a leaf's bytes are copied from their offsets in `bytes`,
    // and an empty chunk is still begun and ended.
    if (reader.HoldsChunks())
      r = EmitLevel(reader, isave, bytes);
    else if (reader.ContentEnd() > reader.ContentStart())
      r = isave->Write(bytes + reader.ContentStart(),
                       static_cast<ULONG>(reader.ContentEnd() - reader.ContentStart()), nullptr);
    isave->EndChunk();
    reader.CloseChunk();
    if (r != IO_OK) return r;
  }
  return opened == IO_END ? IO_OK : opened;
}

template <class Base>
ReferenceTarget* Make(const MissingRecord& record, int numRefs);

template <class Base>
class Missing : public Base {
 public:
  Missing(const MissingRecord& record, int numRefs) : record_(record), refs_(numRefs, nullptr) {
    // The registry points to this object's own copy, not to the caller's record, which may be gone
    // sooner.
    Registry()[this] = &record_;
  }
  ~Missing() override {
    Registry().erase(this);
    // The references go before the record, while the object is still whole.
    this->DeleteAllRefsFromMe();
  }

  void DeleteThis() override { delete this; }
  void GetClassName(CStr& name) override { name = "(missing class)"; }
  Class_ID ClassID() override { return record_.classId; }
  SClass_ID SuperClassID() override { return record_.superClass; }

  int NumRefs() override { return static_cast<int>(refs_.size()); }
  RefTargetHandle GetReference(int i) override {
    return i >= 0 && i < NumRefs() ? refs_[i] : nullptr;
  }
  void SetReference(int i, RefTargetHandle target) override {
    if (i >= 0 && i < NumRefs()) refs_[i] = target;
  }

  // A copy keeps the same record and holds copies of the same references.
  RefTargetHandle Clone(RemapDir& remap) override {
    ReferenceTarget* copy = Make<Base>(record_, NumRefs());
    if (!copy) return nullptr;
    for (int i = 0; i < NumRefs(); ++i) {
      if (!refs_[i]) continue;
      ReferenceTarget* target = remap.CloneRef(refs_[i]);
      // ReplaceReference, not SetReference, so that the graph records the link; the latter just
      // stores the pointer. An empty slot was skipped above and keeps its index.
      if (!target || copy->ReplaceReference(i, target) != REF_SUCCEED) {
        // Dropping the half-made copy also releases the references it had taken.
        copy->DeleteThis();
        return nullptr;
      }
    }
    return copy;
  }

  IOResult Save(ISave* isave) override {
    const std::string& data = record_.data;
    if (!record_.dataHoldsChunks)
      return data.empty() ? IO_OK
                          : isave->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
    ChunkReader reader(data.data(), 0, data.size());
    return EmitLevel(reader, isave, data.data());
  }

 private:
  MissingRecord record_;
  std::vector<ReferenceTarget*> refs_;
};

template <class Base>
ReferenceTarget* Make(const MissingRecord& record, int numRefs) {
  // Whatever is thrown while the object or its registry entry is made ends as null.
  try {
    return new Missing<Base>(record, numRefs);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

ReferenceTarget* MakeMissingObject(const MissingRecord& record, int numRefs) {
  switch (record.superClass) {
    case TEXMAP_CLASS_ID:
      return Make<Texmap>(record, numRefs);
    case MATERIAL_CLASS_ID:
      return Make<Mtl>(record, numRefs);
    default:
      return Make<ReferenceTarget>(record, numRefs);
  }
}

const MissingRecord* FindMissingRecord(ReferenceTarget* target) {
  auto it = Registry().find(target);
  return it == Registry().end() ? nullptr : it->second;
}
