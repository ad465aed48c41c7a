/*
 * Runs the rollup page that shows an object's parameter block in an editor: it fills the controls
 * from the block and writes edits back. Open creates the page, whose controls are bound at
 * WM_INITDIALOG; from then on DialogProc finds the map in the window's DWLP_USER slot and hands it
 * each message. Handle stores a control's change first and passes the message to the user
 * procedure afterwards, but only once OpenComplete has been called. A static table leads from a
 * description to its newest open rollup, which owns the user procedure.
 */
#include "rollup_map.h"

#include <map>

#include "class_list.h"
#include "custom_controls.h"
#include "module_strings.h"
#include "mtl_params.h"
#include "mtlbase.h"
#include "param_block.h"
#include "texmap.h"

namespace {

// Posted to a new rollup so that its user procedure gets WM_INITDIALOG even when nothing else
// arrives; the private range of the dialog, clear of the custom controls' WM_USER messages.
constexpr UINT kDeliverInit = WM_APP + 0x101;

constexpr int kMaxMenuClasses = 256;
constexpr UINT kMenuNone = 1;
// Zero stays free because TrackPopupMenu returns it when nothing was chosen. The class at index 3
// has the command 5.
constexpr UINT kMenuFirstClass = 2;

// For each description, the rollup that CreateParamDlgs made last, while it is open. Rollups
// are made and closed on the editor's thread only.
std::map<const ParamBlockDesc2*, RollupMap*>& NewestMaps() {
  // Allocated once and never deleted, so a rollup that closes during static destruction still
  // finds the table.
  static auto* maps = new std::map<const ParamBlockDesc2*, RollupMap*>;
  return *maps;
}

// A spinner answers to two ids, its edit box and the spinner itself; the other controls have one.
bool HasControl(const ParamDef& def, int id) {
  switch (def.controlType) {
    case TYPE_SPINNER:
      return def.controlIds[0] == id || def.controlIds[1] == id;
    case TYPE_SINGLECHEKBOX:
    case TYPE_TEXMAPBUTTON:
    case TYPE_COLORSWATCH:
    case TYPE_DROPDOWNLIST:
      return def.controlIds[0] == id;
    default:
      return false;
  }
}

// Another editor may show the same object at another time, and bring its cached values to that
// time whenever it draws: a procedure that reads them must find them at its own rollup's time.
void BringToTime(ReferenceTarget* thing, TimeValue t) {
  if (!thing) return;
  SClass_ID super = thing->SuperClassID();
  // The cast below is only valid for these two super classes, which derive from MtlBase.
  if (super != TEXMAP_CLASS_ID && super != MATERIAL_CLASS_ID) return;
  Interval valid = FOREVER;
  static_cast<MtlBase*>(thing)->Update(t, valid);
}

CStr TextureLabel(Texmap* tex) {
  if (!tex) return CStr("None");
  CStr name = tex->GetName();
  // A texture without a name of its own is shown by its class name.
  if (name.Length() == 0) tex->GetClassName(name);
  return name;
}

}  // namespace

RollupMap::RollupMap(ClassDesc2* cd, ParamBlockDesc2* desc, ReferenceTarget* thing,
                     IMtlParams* imp)
    : cd_(cd), desc_(desc), thing_(thing), imp_(imp) {
  if (imp_) time_ = imp_->GetTime();
}

RollupMap::~RollupMap() {
  cd_->RemoveUIListener(this);
  // A later rollup for the same description may have taken the entry, and that one must stay
  // reachable.
  if (Newest(desc_) == this) ForgetNewest(desc_);
  if (hwnd_) {
    SetWindowLongPtrA(hwnd_, DWLP_USER, 0);  // messages of the closing page find no map
    HWND page = hwnd_;
    // Cleared before the page goes, so that an Invalidate arriving during the closing does
    // nothing.
    hwnd_ = nullptr;
    if (imp_) imp_->DeleteRollupPage(page);
    // Catches a page that is still there after the editor was asked to remove it.
    if (IsWindow(page)) DestroyWindow(page);
  }
  if (proc_) proc_->DeleteThis();
}

// Returns false when there is no editor, no page or no table entry. After a failure the destructor
// still closes whatever had been opened.
bool RollupMap::Open() {
  if (!imp_) return false;
  cd_->AddUIListener(this);
  CStr title = LoadModuleString(cd_->HInstance(), desc_->Title());
  // The map travels as the page's LPARAM and comes back in DialogProc at WM_INITDIALOG, which can
  // happen before this call returns.
  hwnd_ = imp_->AddRollupPage(cd_->HInstance(), MAKEINTRESOURCEA(desc_->DialogTemplate()),
                              DialogProc, title.data(), reinterpret_cast<LPARAM>(this),
                              static_cast<DWORD>(desc_->RollupFlags()));
  if (!hwnd_) return false;
  try {
    // Replaces the entry of an older rollup for the same description; that one stays open but
    // Newest no longer finds it.
    NewestMaps()[desc_] = this;
  } catch (...) {
    return false;  // a rollup that no procedure could reach is no rollup
  }
  return true;
}

void RollupMap::ForgetNewest(const ParamBlockDesc2* desc) { NewestMaps().erase(desc); }

RollupMap* RollupMap::Newest(const ParamBlockDesc2* desc) {
  auto it = NewestMaps().find(desc);
  return it == NewestMaps().end() ? nullptr : it->second;
}

// Takes ownership of proc, which may be null. The new one is in place before the old is released,
// and handing in the present one again releases nothing.
void RollupMap::AdoptUserDlgProc(ParamMap2UserDlgProc* proc) {
  ParamMap2UserDlgProc* old = proc_;
  proc_ = proc;
  if (old && old != proc) old->DeleteThis();
}

// Until this is called the user procedure gets no dialog message, which leaves time to install one
// after the page is made.
void RollupMap::OpenComplete() { opened_ = true; }

// With a null thing there is no block to read, so the controls keep what they last showed.
void RollupMap::SetThing(ReferenceTarget* thing) {
  thing_ = thing;
  if (proc_) proc_->SetThing(thing);
  Invalidate();
}

void RollupMap::SetTime(TimeValue t) {
  if (t == time_) return;
  // Stored before the refresh, which reads the values at time_.
  time_ = t;
  Invalidate();  // animated values differ from one time to the next
  if (proc_) proc_->Update(t);
}

// Looked up anew at each use and never kept, so a change of thing_ takes effect at once.
IParamBlock2* RollupMap::GetParamBlock() {
  return thing_ ? thing_->GetParamBlockByID(desc_->ID()) : nullptr;
}

// An id of -1 refreshes every parameter. The second argument is not used.
void RollupMap::Invalidate(ParamID id, int) {
  if (!hwnd_) return;
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& def = desc_->GetParamDef(i);
    if (id == -1 || def.id == id) Refresh(def);
  }
}

void RollupMap::InvalidateUI(ParamBlockDesc2* pbd, ParamID id, int tabIndex) {
  if (pbd == desc_) Invalidate(id, tabIndex);
}

// Sets up the controls once for each page, and reads the values only at the end, when lists are
// filled and spinners know their range.
void RollupMap::Bind() {
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& def = desc_->GetParamDef(i);
    if (def.controlType == TYPE_DROPDOWNLIST) {
      HWND list = GetDlgItem(hwnd_, def.controlIds[0]);
      SendMessageA(list, CB_RESETCONTENT, 0, 0);
      // The words are added in order so that an item's position is the value of the choice. A
      // combo box with the CBS_SORT style would break that.
      for (int c = 0; c < def.choiceCount; ++c)
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(def.choices[c]));
    }
    if (def.controlType != TYPE_SPINNER) continue;
    HWND edit = GetDlgItem(hwnd_, def.controlIds[0]);
    HWND spinner = GetDlgItem(hwnd_, def.controlIds[1]);
    // Without a p_range the spinner gets limits so wide that they hardly matter.
    SpinnerSettings settings = {-1e30f, 1e30f, def.scale, def.editType == EDITTYPE_INT};
    if (def.hasRange) {
      bool isFloat = def.type == TYPE_FLOAT;
      settings.low = isFloat ? def.rangeLow.f : static_cast<float>(def.rangeLow.i);
      settings.high = isFloat ? def.rangeHigh.f : static_cast<float>(def.rangeHigh.i);
    }
    // Zero, negative and NaN scales all fail this test; an integer spinner then gets 1, a float
    // one 0.1.
    if (!(settings.scale > 0.0f)) settings.scale = settings.integer ? 1.0f : 0.1f;
    SetSpinnerSettings(spinner, settings);
    LinkSpinnerToEdit(spinner, edit);
  }
  Invalidate();
}

// Copies the stored value at time_ into the control. The validity interval is required by GetValue
// but not used here.
void RollupMap::Refresh(const ParamDef& def) {
  IParamBlock2* pb = GetParamBlock();
  if (!pb) return;
  Interval valid = FOREVER;
  switch (def.controlType) {
    case TYPE_TEXMAPBUTTON: {
      Texmap* tex = nullptr;
      pb->GetValue(def.id, time_, tex, valid);
      SetDlgItemTextA(hwnd_, def.controlIds[0], TextureLabel(tex).data());
      break;
    }
    case TYPE_SINGLECHEKBOX: {
      int on = 0;
      pb->GetValue(def.id, time_, on, valid);
      CheckDlgButton(hwnd_, def.controlIds[0], on ? BST_CHECKED : BST_UNCHECKED);
      break;
    }
    case TYPE_COLORSWATCH: {
      AColor colour;
      pb->GetValue(def.id, time_, colour, valid);
      SetSwatchColor(GetDlgItem(hwnd_, def.controlIds[0]), colour);
      break;
    }
    case TYPE_SPINNER: {
      float value = 0.0f;
      pb->GetValue(def.id, time_, value, valid);
      SetSpinnerValue(GetDlgItem(hwnd_, def.controlIds[1]), value);
      break;
    }
    case TYPE_DROPDOWNLIST: {
      int choice = 0;
      pb->GetValue(def.id, time_, choice, valid);
      SendDlgItemMessageA(hwnd_, def.controlIds[0], CB_SETCURSEL, choice, 0);
      break;
    }
    default:
      break;
  }
}

// The editor is asked first, then the value is stored, and the editor is told only after success.
// When either refuses, Refresh puts the stored value back, so the control never goes on showing a
// value that was not taken.
template <typename T>
void RollupMap::SetFromControl(const ParamDef& def, T value) {
  IParamBlock2* pb = GetParamBlock();
  if (!pb) return;
  if (imp_ && !imp_->ParamChanging(pb, def.id)) {
    Refresh(def);
    return;
  }
  // Storing may lead back to a refresh of this page. While the flag is set, HandleControl ignores
  // what the controls report, so the refresh is not taken for another edit.
  setting_ = true;
  BOOL stored = pb->SetValue(def.id, time_, value);
  setting_ = false;
  if (!stored) {
    Refresh(def);
    return;
  }
  if (imp_) imp_->MtlChanged();
}

// For a parameter that is not a float the cast drops the fraction: 2.7 is stored as 2.
void RollupMap::SetFromSpinner(const ParamDef& def) {
  float value = GetSpinnerValue(GetDlgItem(hwnd_, def.controlIds[1]));
  if (def.type == TYPE_FLOAT)
    SetFromControl(def, value);
  else
    SetFromControl(def, static_cast<int>(value));
}

void RollupMap::SetFromCheckBox(const ParamDef& def) {
  SetFromControl(def, IsDlgButtonChecked(hwnd_, def.controlIds[0]) == BST_CHECKED ? 1 : 0);
}

void RollupMap::SetFromChoice(const ParamDef& def) {
  LRESULT chosen = SendDlgItemMessageA(hwnd_, def.controlIds[0], CB_GETCURSEL, 0, 0);
  // Nothing is selected, so there is no value to store and the list goes back to the stored
  // choice.
  if (chosen == CB_ERR) return Refresh(def);
  SetFromControl(def, static_cast<int>(chosen));
}

void RollupMap::ChooseTexture(const ParamDef& def) {
  ClassDesc* classes[kMaxMenuClasses];
  int count = ListClasses(TEXMAP_CLASS_ID, classes, kMaxMenuClasses);
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (int i = 0; i < count; ++i)
    AppendMenuA(menu, MF_STRING, kMenuFirstClass + i, classes[i]->ClassName());
  if (count > 0) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, kMenuNone, "None");
  RECT r;
  GetWindowRect(GetDlgItem(hwnd_, def.controlIds[0]), &r);
  // TPM_RETURNCMD makes the call return the chosen command, and TPM_NONOTIFY keeps it from also
  // arriving as a message.
  UINT choice = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, r.left,
                               r.bottom, 0, hwnd_, nullptr);
  DestroyMenu(menu);
  if (choice == kMenuNone) {
    SetFromControl(def, static_cast<Texmap*>(nullptr));
    return;
  }
  // A dismissed menu gives 0 and ends here. With three classes the commands 2 to 4 pass.
  if (choice < kMenuFirstClass || choice >= kMenuFirstClass + static_cast<UINT>(count)) return;
  // SetFromControl does not say whether the value was taken, and here that decides who releases
  // the new texture, so the same steps are repeated below.
  auto* tex = static_cast<Texmap*>(classes[choice - kMenuFirstClass]->Create(FALSE));
  if (!tex) return;
  IParamBlock2* pb = GetParamBlock();
  // A texture that no reference took is still ours to release.
  if (!pb || (imp_ && !imp_->ParamChanging(pb, def.id)) || !pb->SetValue(def.id, time_, tex)) {
    tex->DeleteThis();
    Refresh(def);
    return;
  }
  if (imp_) imp_->MtlChanged();
}

// Finds the parameter that owns the control and stores its new value. Handle does not use the
// result: the user procedure sees the message either way.
bool RollupMap::HandleControl(UINT msg, WPARAM wParam, LPARAM) {
  if (setting_) return false;  // a control answering its own refresh is not an edit
  // The low word is the control's id; for WM_COMMAND the high word is the notification code.
  int id = LOWORD(wParam);
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& def = desc_->GetParamDef(i);
    if (!HasControl(def, id)) continue;
    if (msg == CC_SPINNER_CHANGE && def.controlType == TYPE_SPINNER) {
      SetFromSpinner(def);
      return true;
    }
    if (msg == CC_COLOR_CHANGE && def.controlType == TYPE_COLORSWATCH) {
      SetFromControl(def, GetSwatchColor(GetDlgItem(hwnd_, def.controlIds[0])));
      return true;
    }
    if (msg == WM_COMMAND && def.controlType == TYPE_DROPDOWNLIST) {
      // Other notices, such as the list dropping down, change no value.
      if (HIWORD(wParam) != CBN_SELCHANGE) return false;
      SetFromChoice(def);
      return true;
    }
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
      if (def.controlType == TYPE_SINGLECHEKBOX) SetFromCheckBox(def);
      if (def.controlType == TYPE_TEXMAPBUTTON) ChooseTexture(def);
      return true;
    }
  }
  return false;
}

void RollupMap::DeliverInit() {
  if (!initPending_ || !opened_ || !hwnd_) return;
  // Cleared before the call, because the procedure may cause messages that come back here, and
  // WM_INITDIALOG must not be delivered twice.
  initPending_ = false;
  CallUserProc(WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(this));
}

// The procedure may close the editor and with it this map, so nothing of the map is touched after
// the call.
INT_PTR RollupMap::CallUserProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc_) return FALSE;
  BringToTime(thing_, time_);
  return proc_->DlgProc(time_, this, hwnd_, msg, wParam, lParam);
}

INT_PTR RollupMap::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Bind();
    initPending_ = true;
    // Posted and not sent, so it is handled after the page's creation. If it comes before
    // OpenComplete, the next message after that delivers the WM_INITDIALOG instead.
    PostMessageA(hwnd_, kDeliverInit, 0, 0);
    return TRUE;
  }
  if ((msg == CC_SPINNER_BUTTONDOWN || msg == CC_SPINNER_BUTTONUP) && imp_)
    imp_->ControlHeld(msg == CC_SPINNER_BUTTONDOWN);
  // Done before the user procedure is called, so that it finds the new value in the block. Edits
  // are stored even before OpenComplete.
  if (msg == CC_SPINNER_CHANGE || msg == CC_COLOR_CHANGE || msg == WM_COMMAND)
    HandleControl(msg, wParam, lParam);
  if (!opened_) return FALSE;
  // The map may go during any call below (a user procedure closing the editor): keep what
  // is needed on the stack.
  HWND hwnd = hwnd_;
  DeliverInit();
  // Uses only the saved handle: a destroyed window or an empty slot means that the map is gone.
  // The private message ends here and does not reach the user procedure.
  if (msg == kDeliverInit || !IsWindow(hwnd) || GetWindowLongPtrA(hwnd, DWLP_USER) == 0)
    return FALSE;
  return CallUserProc(msg, wParam, lParam);
}

INT_PTR CALLBACK RollupMap::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    if (msg == WM_INITDIALOG) {
      // Messages that Windows sends before WM_INITDIALOG, such as WM_SETFONT, find an empty slot
      // and get the default handling.
      SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
      auto* map = reinterpret_cast<RollupMap*>(lParam);
      // Bind needs the handle, and Open has not yet received it from AddRollupPage at this point.
      if (map) map->hwnd_ = hwnd;
    }
    auto* map = reinterpret_cast<RollupMap*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    return map ? map->Handle(msg, wParam, lParam) : FALSE;
  } catch (...) {
    return FALSE;  // nothing may unwind into the system's frames
  }
}
