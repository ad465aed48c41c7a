// IMtlParams: what the material editor offers the panels of the object it
// shows: rollup pages in its window, the current time, and a way to say that
// the object changed so that the editor brings it up to date and redraws its
// sample.
//
// The host implements this interface; plug-ins and the SDK's rollups call it.
#pragma once

#include <windows.h>

#include "interval.h"
#include "param_id.h"

class IParamBlock2;

class IMtlParams {
 public:
  // A new rollup page made from dialog template `dlgTemplate` of module `inst`,
  // titled `title`, whose dialog procedure is `proc` and whose WM_INITDIALOG
  // gets `param`. Null when the page cannot be made.
  virtual HWND AddRollupPage(HINSTANCE inst, const char* dlgTemplate, DLGPROC proc,
                             const char* title, LPARAM param = 0, DWORD flags = 0) = 0;
  virtual void DeleteRollupPage(HWND page) = 0;
  virtual TimeValue GetTime() = 0;
  // The object shown has changed: bring it up to date and redraw its sample.
  virtual void MtlChanged() = 0;
  // A rollup's control is about to set parameter `id` of `block` at GetTime(): FALSE keeps
  // the value as it is (the control then shows it again). The default lets every change pass.
  virtual BOOL ParamChanging(IParamBlock2* /*block*/, ParamID /*id*/) { return TRUE; }
  // A rollup's control was pressed (TRUE) or let go (FALSE), as a spinner's button is: the
  // changes it sets in between, a drag's or a click's, are one change to the person making
  // them. A change made without a press (typed, or stepped by a key) comes with no press; its
  // end may still be told as a release. The default ignores both.
  virtual void ControlHeld(BOOL) {}

 protected:
  ~IMtlParams() = default;
};
