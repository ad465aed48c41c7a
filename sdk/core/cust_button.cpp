// CustButton: the system's push button under the host's class name, so that a
// template names it; what a click does is the parent's business.
#include "control_classes.h"
#include "custom_controls.h"

bool RegisterCustButtonClass(HINSTANCE core) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExA(nullptr, "BUTTON", &wc)) return false;
  wc.cbSize = sizeof wc;
  wc.style |= CS_GLOBALCLASS;
  wc.hInstance = core;
  wc.lpszClassName = CUSTBUTTON_CLASS;
  return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
