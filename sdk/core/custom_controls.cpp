#include "custom_controls.h"

namespace {

int initCalls = 0;
bool registered = false;

HINSTANCE CoreInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&InitCustomControls), &module);
  return module;
}

// Until the controls get their own behaviour they show as framed fields with
// their text: raised for a button, sunken for an edit field and a spinner.
LRESULT CALLBACK FramedControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  char cls[32] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  bool raised = lstrcmpiA(cls, CUSTBUTTON_CLASS) == 0;
  FillRect(dc, &r, GetSysColorBrush(raised ? COLOR_BTNFACE : COLOR_WINDOW));
  DrawEdge(dc, &r, raised ? EDGE_RAISED : EDGE_SUNKEN, BF_RECT);
  char text[256] = "";
  GetWindowTextA(hwnd, text, sizeof text);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
  return 0;
}

bool RegisterControlClass(HINSTANCE instance, const char* name) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = FramedControlProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

void InitCustomControls(HINSTANCE) {
  ++initCalls;
  if (registered) return;
  HINSTANCE core = CoreInstance();
  // A class that could not be registered is tried again by the next call.
  registered = RegisterControlClass(core, CUSTBUTTON_CLASS) &
               RegisterControlClass(core, CUSTEDIT_CLASS) & RegisterControlClass(core, SPINNER_CLASS);
}

int CustomControlsInitCalls() { return initCalls; }
