// ClassDesc2: a class descriptor that knows the parameter block descriptions of
// its class, makes their blocks for new instances and keeps their rollups
// current.
#pragma once

#include "class_desc.h"
#include "param_block_desc.h"

class IAutoMParamDlg;
class IMtlParams;
class ReferenceMaker;
class ReferenceTarget;
struct ClassDesc2State;

// Told of every InvalidateUI: an open rollup refreshes the named controls.
class UIInvalidationListener {
 public:
  virtual void InvalidateUI(ParamBlockDesc2* pbd, ParamID id, int tabIndex) = 0;

 protected:
  ~UIInvalidationListener() = default;
};

class PB2_API ClassDesc2 : public ClassDesc {
 public:
  ClassDesc2();
  ~ClassDesc2() override;

  int NumParamBlockDescs();
  ParamBlockDesc2* GetParamBlockDesc(int i);
  ParamBlockDesc2* GetParamBlockDescByID(BlockID id);
  // A description may register before the descriptor's own constructor has run (statics of
  // a module are made in no defined order); a descriptor destroyed first sets the cd of its
  // descriptions to null.
  void AddParamBlockDesc(ParamBlockDesc2* pbd);     // by the description's constructor
  void RemoveParamBlockDesc(ParamBlockDesc2* pbd);  // by its destructor

  // Makes a block of every valid P_AUTO_CONSTRUCT description for `owner` and
  // installs it as the owner's reference that the description names, replacing
  // (and deleting) any block that was there.
  void MakeAutoParamBlocks(ReferenceMaker* owner);

  // The editing panel of `obj` in the material editor: one rollup page of
  // `imp` for each valid P_AUTO_UI description of this class, made from the
  // description's dialog template in HInstance() and titled with its title
  // string, its controls bound to the parameters of `obj`'s block of the same
  // id (see param_map.h). Null when no page could be made. The editor releases
  // the panel with its DeleteThis, which closes the pages.
  IAutoMParamDlg* CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* obj);

  // Refreshes the controls of parameter `id` (-1: all) in every open rollup of
  // blocks described by `pbd`.
  void InvalidateUI(ParamBlockDesc2* pbd, ParamID id = -1, int tabIndex = -1);
  void AddUIListener(UIInvalidationListener* listener);
  void RemoveUIListener(UIInvalidationListener* listener);

  ClassDesc2(const ClassDesc2&) = delete;
  ClassDesc2& operator=(const ClassDesc2&) = delete;

 private:
  ClassDesc2State* state_;
};

// The ClassDesc2 that `cd` is, or null when it is a plain ClassDesc (or null): the
// host holds class descriptors as ClassDesc and may not assume more.
PB2_API ClassDesc2* FindClassDesc2(ClassDesc* cd);
