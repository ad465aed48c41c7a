// The window procedure of a window that an object owns: the object is the window's creation
// parameter, kept in its user data, and its Handle(msg, wParam, lParam) answers the messages
// that come once Window() is this window; the others, before CreateWindow returns, go to the
// default procedure. No exception passes into the system's frames.
#pragma once

#include <windows.h>

template <class Owner>
LRESULT CALLBACK ObjectWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!owner || owner->Window() != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
    return owner->Handle(msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// Registers the window class `name` of the windows that an Owner owns, on the dialogs' face,
// with `cursor` over them; true when it is there, registered now or before.
template <class Owner>
bool RegisterObjectWindowClass(const char* name, LPCSTR cursor) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ObjectWindowProc<Owner>;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, cursor);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = name;
  return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A child control `id` of `parent`, visible, in the dialogs' font; its place is set on layout.
inline HWND MakeChildControl(HWND parent, DWORD exStyle, const char* cls, const char* text,
                             DWORD style, int id) {
  HWND control = CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleA(nullptr), nullptr);
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);
  return control;
}
