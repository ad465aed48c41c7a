/*
 * Registers the four control classes and supplies helpers to notify a parent, convert numbers and
 * text, and draw a bevelled edge. InitCustomControls must succeed before windows of these classes
 * can be created; once one call has registered them all, later calls only count. A typed number
 * passes through ParseCustEditValue to the linked spinner, whose constrained value returns to the
 * field through FormatSpinnerValue.
 */
#include "custom_controls.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control_classes.h"
#include "sdk_testing.h"

namespace {

int initCalls = 0;
bool registered = false;

// Finds the module by an address inside it, whatever instance the caller passed; the reference
// count is unchanged, so there is nothing to free.
HINSTANCE CoreInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&InitCustomControls), &module);
  return module;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void InitCustomControls(HINSTANCE) {
  ++initCalls;
  if (registered) return;
  // The & below does not short-circuit, so one failure still lets the other classes register.
  HINSTANCE core = CoreInstance();
  // A class that could not be registered is tried again by the next call.
  registered = RegisterCustButtonClass(core) & RegisterCustEditClass(core) &
               RegisterSpinnerClass(core) & RegisterColorSwatchClass(core);
}

int CustomControlsInitCalls() { return initCalls; }

// The send is synchronous: the parent has handled the message by the time this returns.
void NotifyParent(HWND control, UINT msg, WORD high) {
  HWND parent = GetParent(control);
  if (!parent) return;
  WORD id = static_cast<WORD>(GetDlgCtrlID(control));
  SendMessageA(parent, msg, MAKEWPARAM(id, high), reinterpret_cast<LPARAM>(control));
}

// The whole text must be one number, blanks around it aside: as an integer " 12 " gives 12, but
// "1.5" stops at the point and is refused. On failure *value is untouched.
BOOL ParseCustEditValue(const char* text, CustEditKind kind, double* value) {
  if (!text || !value) return FALSE;
  if (kind == CUSTEDIT_TEXT) return FALSE;
  while (IsBlank(*text)) ++text;
  if (!*text) return FALSE;
  char* end = nullptr;
  errno = 0;
  double v;
  if (kind == CUSTEDIT_INT) {
    long n = std::strtol(text, &end, 10);
    v = static_cast<double>(n);
  } else {
    v = std::strtod(text, &end);
  }
  if (end == text || errno == ERANGE || !std::isfinite(v)) return FALSE;
  while (IsBlank(*end)) ++end;
  if (*end) return FALSE;
  *value = v;
  return TRUE;
}

void FormatSpinnerValue(double value, BOOL integer, char* text, int size) {
  if (!text || size <= 0) return;
  if (integer) {
    std::snprintf(text, size, "%ld", std::lround(value));
    return;
  }
  std::snprintf(text, size, "%.3f", value);
  // Trailing zeros say nothing, but one decimal shows that the value is not a whole number.
  char* point = std::strchr(text, '.');
  if (!point) return;
  // Stopping one past the point turns 2.500 into 2.5 and 3.000 into 3.0.
  char* last = text + std::strlen(text) - 1;
  while (last > point + 1 && *last == '0') *last-- = '\0';
}

void Rect3D(HDC hdc, const RECT& rect, BOOL in) {
  if (!hdc || rect.right - rect.left < 2 || rect.bottom - rect.top < 2) return;
  HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
  HBRUSH dark = GetSysColorBrush(COLOR_BTNSHADOW);
  HBRUSH topLeft = in ? dark : light;
  HBRUSH bottomRight = in ? light : dark;
  RECT edge = {rect.left, rect.top, rect.right, rect.top + 1};
  FillRect(hdc, &edge, topLeft);
  edge = {rect.left, rect.top, rect.left + 1, rect.bottom};
  FillRect(hdc, &edge, topLeft);
  edge = {rect.left, rect.bottom - 1, rect.right, rect.bottom};
  FillRect(hdc, &edge, bottomRight);
  edge = {rect.right - 1, rect.top, rect.right, rect.bottom};
  FillRect(hdc, &edge, bottomRight);
}
