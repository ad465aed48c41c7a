// CustEdit: the system's edit control with a commit step. The class is a
// superclass of EDIT; its own state hangs on the window as a property, since
// the edit control's extra bytes are its own.
#include <new>
#include <string>

#include "control_classes.h"
#include "custom_controls.h"

namespace {

const char kStateProp[] = "OrvantiCustEdit";
WNDPROC editProc = nullptr;

struct CustEdit {
  CustEditKind kind = CUSTEDIT_TEXT;
  HWND spinner = nullptr;
  std::string accepted;  // the text shown after the last refusal
  bool committing = false;
};

CustEdit* Of(HWND hwnd) { return static_cast<CustEdit*>(GetPropA(hwnd, kStateProp)); }

CustEdit* Find(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  char cls[32] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  if (lstrcmpiA(cls, CUSTEDIT_CLASS) != 0) return nullptr;
  return Of(hwnd);
}

std::string TextOf(HWND hwnd) {
  int n = GetWindowTextLengthA(hwnd);
  std::string text(n + 1, '\0');
  n = GetWindowTextA(hwnd, &text[0], n + 1);
  text.resize(n);
  return text;
}

void Commit(HWND hwnd, CustEdit& e) {
  if (e.committing) return;  // a refusal's own SetWindowText, or a spinner writing back
  e.committing = true;
  std::string text = TextOf(hwnd);
  double value = 0.0;
  if (e.kind == CUSTEDIT_TEXT) {
    e.accepted = text;
    NotifyParent(hwnd, CC_EDIT_COMMIT);
  } else if (!ParseCustEditValue(text.c_str(), e.kind, &value)) {
    if (text != e.accepted) MessageBeep(MB_OK);
    CallWindowProcA(editProc, hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e.accepted.c_str()));
  } else if (e.spinner) {
    e.committing = false;  // the spinner shows its value here, which must go through
    TakeTypedSpinnerValue(e.spinner, value);
    e.committing = true;
  } else {
    e.accepted = text;
    NotifyParent(hwnd, CC_EDIT_COMMIT);
  }
  e.committing = false;
}

LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    CustEdit* e = new (std::nothrow) CustEdit;
    if (!e || !SetPropA(hwnd, kStateProp, e)) {
      delete e;
      return FALSE;
    }
    // Long values scroll within the small field instead of being refused by the control.
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    cs->style |= ES_AUTOHSCROLL;
    SetWindowLongA(hwnd, GWL_STYLE, GetWindowLongA(hwnd, GWL_STYLE) | ES_AUTOHSCROLL);
    return CallWindowProcA(editProc, hwnd, msg, wParam, lParam);
  }
  CustEdit* e = Of(hwnd);
  if (!e) return CallWindowProcA(editProc, hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY:
      RemovePropA(hwnd, kStateProp);
      delete e;
      break;
    case WM_GETDLGCODE:
      return CallWindowProcA(editProc, hwnd, msg, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        Commit(hwnd, *e);
        SendMessageA(hwnd, EM_SETSEL, 0, -1);
        return 0;
      }
      if (e->spinner && SpinnerKeySteps(msg, wParam) != 0) {
        StepLinkedSpinner(e->spinner, SpinnerKeySteps(msg, wParam));
        SendMessageA(hwnd, EM_SETSEL, 0, -1);
        return 0;
      }
      break;
    case WM_MOUSEWHEEL:
      if (e->spinner) {
        StepLinkedSpinner(e->spinner, SpinnerKeySteps(msg, wParam));
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == '\r' || wParam == '\n') return 0;  // committed at WM_KEYDOWN; no beep
      break;
    case WM_KILLFOCUS:
      Commit(hwnd, *e);
      break;
    case WM_SETTEXT:
      // Text set from outside is what the field shows as accepted.
      if (!e->committing && lParam) e->accepted = reinterpret_cast<const char*>(lParam);
      break;
    default:
      break;
  }
  return CallWindowProcA(editProc, hwnd, msg, wParam, lParam);
}

}  // namespace

bool RegisterCustEditClass(HINSTANCE core) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExA(nullptr, "EDIT", &wc)) return false;
  editProc = wc.lpfnWndProc;
  wc.cbSize = sizeof wc;
  wc.style |= CS_GLOBALCLASS;
  wc.lpfnWndProc = NoThrowWindowProc<Handle>;
  wc.hInstance = core;
  wc.lpszClassName = CUSTEDIT_CLASS;
  return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

BOOL SetCustEditKind(HWND edit, CustEditKind kind) {
  CustEdit* e = Find(edit);
  if (!e) return FALSE;
  e->kind = kind;
  return TRUE;
}

void SetCustEditSpinner(HWND edit, HWND spinner) {
  if (CustEdit* e = Find(edit)) e->spinner = spinner;
}

void ShowCustEditText(HWND edit, const char* text) {
  CustEdit* e = Find(edit);
  if (!e) return;
  e->accepted = text;
  bool was = e->committing;
  e->committing = true;
  CallWindowProcA(editProc, edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  e->committing = was;
}
