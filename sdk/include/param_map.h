// Rollups of parameter blocks. The class descriptor builds a rollup for a
// block description with a dialog template (CreateParamDlgs); the host binds
// the template's controls to the parameters by itself. IParamMap2 is one such
// rollup; the ParamMap2UserDlgProc installed for it sees every message of the
// rollup after the host's own handling of it.
//
// How the host keeps a rollup:
// - Bindings, from each parameter's p_ui: a colour swatch shows and sets its
//   colour (custom_controls.h says when a colour changes). A texture button shows the name of
//   the parameter's texture (its class name when it has none) or "None"; a
//   click offers the texture classes of the host and None in a menu, and the
//   choice is set in the block (a new texture of that class, or null). Every
//   change from a control is first put to the editor (IMtlParams::ParamChanging),
//   which may refuse it. A check
//   box sets its BOOL. A drop-down list lists a choice's words in their order, shows the
//   value's word, and sets the index of the word picked. A spinner and its edit field show the value within the
//   parameter's range and step by its scale; each change of the spinner, by
//   dragging, stepping or typing, sets the value at the rollup's time.
// - A value that the block refuses is shown as the block has it again. After
//   a value is set the host tells the editor (IMtlParams::MtlChanged).
// - The block is found through the rollup's object by block id whenever it is
//   needed, so an object that replaces its block (a reset, a load) leaves no
//   stale pointer behind.
// - The rollup listens to its class descriptor's InvalidateUI and shows again
//   the value of exactly the parameter named there (all for -1). Refreshing a
//   control tells no one, so a value set from a control that refreshes that
//   same control does not come back as a new edit.
// - Each rollup keeps the user procedure it was opened with. A procedure
//   installed on the description (SetUserDlgProc) right after CreateParamDlgs
//   belongs to the rollup that call just made for the description; installing
//   again before the next CreateParamDlgs replaces it there, releasing the one
//   it had. One installed when that call made no rollup of the description (a
//   refused page, no editor) is released at once, unused. A rollup releases its
//   own procedure, through DeleteThis, when it closes. So with two rollups of
//   one description open at once, each calls its own, and closing one leaves
//   the other's alone.
// - The user procedure is called
//   after the host's handling of each message, with the rollup's time, and told
//   of a new time through Update after the controls show its values. It sees
//   no message before CreateParamDlgs has returned, and its first message is
//   WM_INITDIALOG: the dialog is made, and gets its own WM_INITDIALOG, inside
//   CreateParamDlgs, so the user's WM_INITDIALOG is delivered late, just before
//   the rollup's first message after CreateParamDlgs returned, at the latest
//   with a message that the rollup posts to itself. A plug-in may therefore
//   install its procedure right after CreateParamDlgs returns; the editor runs
//   its message loop, or at least sends a message, before the rollup's content
//   counts. Only the procedure installed by then gets that WM_INITDIALOG.
// - Before each message reaches the user procedure, a material or texture that
//   the rollup shows is brought up to date for the rollup's time (MtlBase::Update):
//   the object may be shown at once in another editor at another time, and a
//   procedure reads the values it cached. An object that caches for an interval
//   reads again only when the time leaves it, so this costs little.
// - A spinner's press and release on the rollup reach the editor as
//   IMtlParams::ControlHeld, before the user procedure hears of them.
// - No exception leaves the rollup's dialog procedure.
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
  virtual void Update(TimeValue t);                 // the rollup's time is now t; nothing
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
