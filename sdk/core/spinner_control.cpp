// SpinnerControl: the value lives in the control, with its limits and scale.
// The window's extra bytes hold its state, made at WM_NCCREATE and freed at
// WM_NCDESTROY.
#include <cmath>
#include <new>

#include "control_classes.h"
#include "custom_controls.h"

namespace {

struct Spinner {
  double value = 0.0;
  SpinnerSettings settings = {0.0f, 1.0f, 0.1f, FALSE};
  HWND edit = nullptr;
  bool pressed = false;
  bool dragged = false;
  bool pressedUpper = false;  // which arrow the press began on
  int pressY = 0;
  double pressValue = 0.0;
};

Spinner* Of(HWND hwnd) {
  return reinterpret_cast<Spinner*>(GetWindowLongPtrA(hwnd, 0));
}

// The state of a live spinner, or null for any other window.
Spinner* Find(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  char cls[32] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  if (lstrcmpiA(cls, SPINNER_CLASS) != 0) return nullptr;
  return Of(hwnd);
}

double Constrain(const Spinner& s, double v) {
  if (s.settings.integer) v = std::round(v);
  double low = s.settings.low, high = s.settings.high;
  if (v < low) v = s.settings.integer ? std::ceil(low) : low;
  if (v > high) v = s.settings.integer ? std::floor(high) : high;
  return v;
}

void ShowInEdit(const Spinner& s) {
  if (!s.edit) return;
  char text[64];
  FormatSpinnerValue(s.value, s.settings.integer, text, sizeof text);
  ShowCustEditText(s.edit, text);
}

// Sets the value; tells the parent when it changed and `notify` asks for it.
void Change(HWND hwnd, Spinner& s, double v, bool notify) {
  v = Constrain(s, v);
  bool changed = v != s.value;
  s.value = v;
  ShowInEdit(s);
  if (changed && notify) NotifyParent(hwnd, CC_SPINNER_CHANGE, s.pressed ? TRUE : FALSE);
}

void Paint(HWND hwnd, const Spinner& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  int middle = (r.top + r.bottom) / 2;
  RECT upper = {r.left, r.top, r.right, middle};
  RECT lower = {r.left, middle, r.right, r.bottom};
  UINT upState = DFCS_SCROLLUP, downState = DFCS_SCROLLDOWN;
  if (s.pressed && !s.dragged) (s.pressedUpper ? upState : downState) |= DFCS_PUSHED;
  DrawFrameControl(dc, &upper, DFC_SCROLL, upState);
  DrawFrameControl(dc, &lower, DFC_SCROLL, downState);
  EndPaint(hwnd, &ps);
}

// The end of a press, by release or by loss of capture: a press that did not
// drag steps by one scale, then the parent hears of the release.
void Release(HWND hwnd, Spinner& s) {
  if (!s.pressed) return;
  if (!s.dragged) {
    double step = s.settings.scale;
    Change(hwnd, s, s.value + (s.pressedUpper ? step : -step), true);
  }
  s.pressed = false;
  s.dragged = false;
  InvalidateRect(hwnd, nullptr, FALSE);
  NotifyParent(hwnd, CC_SPINNER_BUTTONUP);
}

// Steps by `steps` scales, as that many clicks on an arrow would: each change is reported,
// then the release, so that a parent acting on the release sees a step from the keys or the
// wheel as it sees one from a click.
void Step(HWND hwnd, Spinner& s, int steps) {
  if (steps == 0 || s.pressed) return;
  Change(hwnd, s, s.value + steps * static_cast<double>(s.settings.scale), true);
  NotifyParent(hwnd, CC_SPINNER_BUTTONUP);
}

LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    Spinner* s = new (std::nothrow) Spinner;
    if (!s) return FALSE;
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  Spinner* s = Of(hwnd);
  if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd, 0, 0);
      delete s;
      return 0;
    case WM_PAINT:
      Paint(hwnd, *s);
      return 0;
    case WM_LBUTTONDOWN: {
      RECT r;
      GetClientRect(hwnd, &r);
      s->pressed = true;
      s->dragged = false;
      s->pressY = static_cast<short>(HIWORD(lParam));
      s->pressedUpper = s->pressY < (r.top + r.bottom) / 2;
      s->pressValue = s->value;
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, CC_SPINNER_BUTTONDOWN);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!s->pressed) return 0;
      int dy = s->pressY - static_cast<short>(HIWORD(lParam));
      if (dy == 0 && !s->dragged) return 0;
      if (!s->dragged) {
        s->dragged = true;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      Change(hwnd, *s, s->pressValue + dy * static_cast<double>(s->settings.scale), true);
      return 0;
    }
    case WM_LBUTTONUP:
      // Releasing the capture sends WM_CAPTURECHANGED, which finds the press already ended.
      Release(hwnd, *s);
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      Release(hwnd, *s);
      return 0;
    case WM_MOUSEWHEEL:
      Step(hwnd, *s, SpinnerKeySteps(msg, wParam));
      return 0;
    case WM_KEYDOWN:
      Step(hwnd, *s, SpinnerKeySteps(msg, wParam));
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

bool RegisterSpinnerClass(HINSTANCE core) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = NoThrowWindowProc<Handle>;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = core;
  wc.hCursor = LoadCursor(nullptr, IDC_SIZENS);
  wc.lpszClassName = SPINNER_CLASS;
  return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

BOOL SetSpinnerSettings(HWND spinner, const SpinnerSettings& settings) {
  Spinner* s = Find(spinner);
  if (!s || !(settings.low <= settings.high) || !(settings.scale > 0.0f)) return FALSE;
  s->settings = settings;
  if (s->edit) SetCustEditKind(s->edit, settings.integer ? CUSTEDIT_INT : CUSTEDIT_FLOAT);
  Change(spinner, *s, s->value, false);
  return TRUE;
}

BOOL SetSpinnerValue(HWND spinner, float value) {
  Spinner* s = Find(spinner);
  if (!s || std::isnan(value)) return FALSE;
  Change(spinner, *s, value, false);
  return TRUE;
}

float GetSpinnerValue(HWND spinner) {
  Spinner* s = Find(spinner);
  return s ? static_cast<float>(s->value) : 0.0f;
}

BOOL LinkSpinnerToEdit(HWND spinner, HWND edit) {
  Spinner* s = Find(spinner);
  if (!s) return FALSE;
  if (s->edit && s->edit != edit) SetCustEditSpinner(s->edit, nullptr);
  s->edit = edit;
  if (edit) {
    SetCustEditKind(edit, s->settings.integer ? CUSTEDIT_INT : CUSTEDIT_FLOAT);
    SetCustEditSpinner(edit, spinner);
    ShowInEdit(*s);
  }
  return TRUE;
}

int SpinnerKeySteps(UINT msg, WPARAM wParam) {
  if (msg == WM_MOUSEWHEEL) {
    int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    int notches = delta / WHEEL_DELTA;
    return notches != 0 ? notches : (delta > 0) - (delta < 0);  // a fine wheel's part notch
  }
  if (msg != WM_KEYDOWN) return 0;
  switch (wParam) {
    case VK_PRIOR:
      return 10;
    case VK_NEXT:
      return -10;
    case VK_UP:
      return 1;
    case VK_DOWN:
      return -1;
    default:
      return 0;
  }
}

void StepLinkedSpinner(HWND spinner, int steps) {
  if (Spinner* s = Find(spinner)) Step(spinner, *s, steps);
}

// Called by a CustEdit linked to this spinner when it accepts a typed value: the value is
// the user's, so the parent hears of it, and of its end as of a click's: a parent that acts on
// a finished change acts on a typed one as on a release.
void TakeTypedSpinnerValue(HWND spinner, double value) {
  Spinner* s = Find(spinner);
  if (!s) return;
  Change(spinner, *s, value, true);
  if (!s->pressed) NotifyParent(spinner, CC_SPINNER_BUTTONUP);  // else the release will come
}
