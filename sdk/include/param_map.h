// Rollups of parameter blocks. The class descriptor builds a rollup for a
// block description with a dialog template (CreateParamDlgs); the host binds
// the template's controls to the parameters by itself. IParamMap2 is one such
// rollup; a ParamMap2UserDlgProc installed on the description sees every
// message of the rollup after the host's own handling of it.
#pragma once

#include <windows.h>

#include "interval.h"
#include "param_dlg.h"
#include "param_id.h"
#include "sdk_export.h"

class IParamBlock2;
class ParamBlockDesc2;
class ReferenceTarget;
class IParamMap2;

// A plug-in derives from this; its operations keep this order.
class PB2_API ParamMap2UserDlgProc {
 public:
  // The return value is the dialog procedure's: TRUE when the message was
  // handled. The host's own handling has already taken place.
  virtual BOOL DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                       LPARAM lParam) = 0;
  // The host lets go of the procedure: when another replaces it on the
  // description, and when the rollup it serves goes.
  virtual void DeleteThis() = 0;
  virtual void SetThing(ReferenceTarget* m);        // nothing
  virtual void Update(TimeValue t);                 // nothing
  virtual void SetParamBlock(IParamBlock2* pb);     // nothing

 protected:
  ~ParamMap2UserDlgProc() = default;
};

// One open rollup. The host implements it; plug-ins only call it.
class IParamMap2 {
 public:
  virtual HWND GetHWnd() = 0;
  virtual IParamBlock2* GetParamBlock() = 0;  // found anew through the object by block id
  virtual ParamBlockDesc2* GetDesc() = 0;
  // Shows the block's value again in the controls of parameter `id` (-1: all).
  virtual void Invalidate(ParamID id = -1, int tabIndex = -1) = 0;

 protected:
  ~IParamMap2() = default;
};

// The panel that CreateParamDlgs returns: a ParamDlg made of the rollups of
// the object's automatic-UI blocks.
class IAutoMParamDlg : public ParamDlg {
 public:
  virtual int NumMaps() = 0;
  virtual IParamMap2* GetMap(int i) = 0;

 protected:
  ~IAutoMParamDlg() = default;
};
