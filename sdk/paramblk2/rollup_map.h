// RollupMap: the host's side of one open rollup, a dialog page bound to the
// parameters of one block description (the rules are in param_map.h).
#pragma once

#include "class_desc2.h"
#include "param_map.h"

class IMtlParams;

class RollupMap final : public IParamMap2, public UIInvalidationListener {
 public:
  RollupMap(ClassDesc2* cd, ParamBlockDesc2* desc, ReferenceTarget* thing, IMtlParams* imp);
  // Closes the page and releases the rollup's user procedure.
  ~RollupMap();

  // Asks the editor for the page; false when it could not be made. A rollup that opens is its
  // description's newest until it closes or CreateParamDlgs makes the description's next one.
  bool Open();
  // CreateParamDlgs begins for `desc`: the rollup made before is no longer the one that a
  // procedure installed next belongs to, whether or not a new one is made.
  static void ForgetNewest(const ParamBlockDesc2* desc);
  // The rollup that a procedure installed on `desc` now belongs to; null when none.
  static RollupMap* Newest(const ParamBlockDesc2* desc);

  // Takes `proc` as this rollup's user procedure, releasing the one it had.
  void AdoptUserDlgProc(ParamMap2UserDlgProc* proc);
  ParamMap2UserDlgProc* UserDlgProc() const { return proc_; }
  // CreateParamDlgs has returned: the user procedure may now hear from the rollup.
  void OpenComplete();

  void SetThing(ReferenceTarget* thing);
  void SetTime(TimeValue t);

  HWND GetHWnd() override { return hwnd_; }
  IParamBlock2* GetParamBlock() override;
  ParamBlockDesc2* GetDesc() override { return desc_; }
  void Invalidate(ParamID id = -1, int tabIndex = -1) override;

  void InvalidateUI(ParamBlockDesc2* pbd, ParamID id, int tabIndex) override;

  RollupMap(const RollupMap&) = delete;
  RollupMap& operator=(const RollupMap&) = delete;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  // The host's own handling; true when the message was one of the rollup's controls.
  bool HandleControl(UINT msg, WPARAM wParam, LPARAM lParam);
  void DeliverInit();
  // The user procedure's handling of a message, the object first brought to the rollup's time.
  INT_PTR CallUserProc(UINT msg, WPARAM wParam, LPARAM lParam);
  void Bind();
  void Refresh(const ParamDef& def);
  void SetFromSpinner(const ParamDef& def);
  void SetFromCheckBox(const ParamDef& def);
  void SetFromChoice(const ParamDef& def);
  void ChooseTexture(const ParamDef& def);
  // Stores a value set through a control: the block's answer decides what the control shows.
  template <typename T>
  void SetFromControl(const ParamDef& def, T value);

  ClassDesc2* cd_;
  ParamBlockDesc2* desc_;
  ReferenceTarget* thing_;
  IMtlParams* imp_;
  ParamMap2UserDlgProc* proc_ = nullptr;  // owned
  HWND hwnd_ = nullptr;
  TimeValue time_ = 0;
  bool opened_ = false;       // CreateParamDlgs has returned
  bool initPending_ = false;  // the user procedure has not had its WM_INITDIALOG yet
  bool setting_ = false;      // a control's value is on its way into the block
};
