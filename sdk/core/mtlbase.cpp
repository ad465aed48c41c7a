/*
 * Holds what materials and maps share, a name and a G-buffer ID, and saves and loads the two as
 * separate chunks. The sub-map methods describe an object with no slots, and GetSubTexmapTVName
 * builds its label from whatever they return. Load accepts the chunks in either order and leaves a
 * member as it was when its chunk is absent.
 */
#include "mtlbase.h"

#include <cstdint>

#include "iload.h"
#include "isave.h"
#include "stream_values.h"
#include "texmap.h"

namespace {

constexpr USHORT kNameChunk = 0x4001;
constexpr USHORT kGBufIdChunk = 0x4002;

}  // namespace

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

// An empty slot gives the slot name alone; a filled one gives "slot: map", with the class name
// standing in for an unnamed map.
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

IOResult MtlBase::Save(ISave* isave) {
  isave->BeginChunk(kNameChunk);
  IOResult r = isave->WriteCString(name_);
  // The chunk is closed before the result is checked, so a failed write leaves none open.
  isave->EndChunk();
  if (r != IO_OK) return r;

  isave->BeginChunk(kGBufIdChunk);
  r = WriteValue(isave, static_cast<uint32_t>(gbufID));
  isave->EndChunk();
  return r;
}

IOResult MtlBase::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    IOResult read = IO_OK;
    switch (iload->CurChunkID()) {
      case kNameChunk: {
        CStr name;
        read = iload->ReadCString(name);
        if (read == IO_OK) name_ = name;
        break;
      }
      case kGBufIdChunk: {
        uint32_t id = 0;
        read = ReadValue(iload, id);
        if (read == IO_OK) gbufID = id;
        break;
      }
      default:
        break;
    }
    // Closing also passes over a chunk with an unknown ID, whose contents were not read.
    iload->CloseChunk();
    if (read != IO_OK) return read;
  }
  // IO_END is how the loop normally finishes, so it counts as success.
  return r == IO_END ? IO_OK : r;
}

ParamDlg* MtlBase::CreateParamDlg(HWND, IMtlParams*) { return nullptr; }
