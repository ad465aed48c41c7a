// ColorSwatch: the value lives in the control, linear and unclamped; the face shows it in
// sRGB. The window's extra bytes hold its state, made at WM_NCCREATE and freed at
// WM_NCDESTROY.
#include <windows.h>
#include <commdlg.h>

#include <cmath>
#include <new>

#include "control_classes.h"
#include "custom_controls.h"

namespace {

struct Swatch {
  AColor value{0, 0, 0, 1};
};

// The dialog's sixteen custom colours, kept from one opening to the next as users expect.
COLORREF customColours[16];

Swatch* Of(HWND hwnd) { return reinterpret_cast<Swatch*>(GetWindowLongPtrA(hwnd, 0)); }

Swatch* Find(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  char cls[32] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  if (lstrcmpiA(cls, COLORSWATCH_CLASS) != 0) return nullptr;
  return Of(hwnd);
}

BYTE SrgbByte(float linear) {
  if (!(linear > 0.0f)) return 0;  // NaN too
  if (linear >= 1.0f) return 255;
  double encoded =
      linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(double(linear), 1.0 / 2.4) - 0.055;
  return static_cast<BYTE>(std::lround(encoded * 255.0));
}

float LinearOf(BYTE srgb) {
  double v = srgb / 255.0;
  return static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

void Paint(HWND hwnd, const Swatch& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  Rect3D(dc, r, TRUE);
  RECT face = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  HBRUSH brush = CreateSolidBrush(SwatchDisplayColor(s.value));
  FillRect(dc, &face, brush);
  DeleteObject(brush);
  EndPaint(hwnd, &ps);
}

// The colour dialog on the swatch's colour. Only another colour than the one it opened with
// changes the value: the dialog knows 8 bits a channel and no alpha, and OK on an unchanged
// colour must not round away a value above 1 or the alpha.
void Choose(HWND hwnd, Swatch& s) {
  COLORREF shown = SwatchDisplayColor(s.value);
  CHOOSECOLORA cc = {};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = GetParent(hwnd) ? GetParent(hwnd) : hwnd;
  cc.rgbResult = shown;
  cc.lpCustColors = customColours;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!ChooseColorA(&cc) || !IsWindow(hwnd) || Of(hwnd) != &s) return;
  if ((cc.rgbResult & 0xFFFFFF) == (shown & 0xFFFFFF)) return;
  s.value = SwatchLinearColor(cc.rgbResult, s.value.a);
  InvalidateRect(hwnd, nullptr, FALSE);
  NotifyParent(hwnd, CC_COLOR_CHANGE);
}

LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      Swatch* s = new (std::nothrow) Swatch;
      if (!s) return FALSE;
      SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
      delete Of(hwnd);
      SetWindowLongPtrA(hwnd, 0, 0);
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_PAINT:
      if (Swatch* s = Of(hwnd)) Paint(hwnd, *s);
      return 0;
    case WM_LBUTTONUP:
      if (Swatch* s = Of(hwnd)) Choose(hwnd, *s);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE || wParam == VK_RETURN)
        if (Swatch* s = Of(hwnd)) Choose(hwnd, *s);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

bool RegisterColorSwatchClass(HINSTANCE core) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = NoThrowWindowProc<Handle>;
  wc.cbWndExtra = sizeof(Swatch*);
  wc.hInstance = core;
  wc.hCursor = LoadCursor(nullptr, IDC_HAND);
  wc.lpszClassName = COLORSWATCH_CLASS;
  return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

BOOL SetSwatchColor(HWND swatch, const AColor& color) {
  Swatch* s = Find(swatch);
  if (!s) return FALSE;
  s->value = color;
  InvalidateRect(swatch, nullptr, FALSE);
  return TRUE;
}

AColor GetSwatchColor(HWND swatch) {
  Swatch* s = Find(swatch);
  return s ? s->value : AColor(0, 0, 0, 0);
}

COLORREF SwatchDisplayColor(const AColor& linear) {
  return RGB(SrgbByte(linear.r), SrgbByte(linear.g), SrgbByte(linear.b));
}

AColor SwatchLinearColor(COLORREF shown, float alpha) {
  return AColor(LinearOf(GetRValue(shown)), LinearOf(GetGValue(shown)), LinearOf(GetBValue(shown)),
                alpha);
}
