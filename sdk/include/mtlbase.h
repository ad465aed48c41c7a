// MtlBase: what materials and textures share: a name, a G-buffer id, sub-texture
// slots, an update for a time and a validity, the base-class header of a saved
// scene and a panel in the material editor.
//
// Threads: the renderer calls Update on the whole graph from one thread, for
// the time of a frame; then it evaluates on many threads at once, and
// evaluation reads what Update cached and writes only into its ShadeContext.
#pragma once

#include "reference.h"

class Texmap;
class ParamDlg;
class IMtlParams;

// The chunk in which a material or texture saves its base-class header.
constexpr USHORT MTL_HDR_CHUNK = 0x4000;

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

  // The base-class header: the name and the G-buffer id, each in a chunk of
  // its own, written into whatever chunk the caller has begun (a derived class
  // begins MTL_HDR_CHUNK). Load reads the chunks of the current level and
  // skips those it does not know.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // The object's panel in the material editor, or null when it has none (the
  // default). `hwMtlEdit` is the editor's window.
  virtual ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp);

 private:
  CStr name_;
};
