// What the custom controls of core.dll share among themselves: their
// registration and the link between a spinner and its edit field.
#pragma once

#include <windows.h>

bool RegisterSpinnerClass(HINSTANCE core);
bool RegisterCustEditClass(HINSTANCE core);
bool RegisterCustButtonClass(HINSTANCE core);
bool RegisterColorSwatchClass(HINSTANCE core);

// The spinner that `edit` hands its accepted values to (null for none).
void SetCustEditSpinner(HWND edit, HWND spinner);
// Shows `text` as the field's accepted text, telling no one.
void ShowCustEditText(HWND edit, const char* text);

// How many steps a wheel or key message asks of a spinner: the wheel one a notch, Page Up and
// Page Down ten, the up and down arrows one; 0 for any other message.
int SpinnerKeySteps(UINT msg, WPARAM wParam);
// Steps the spinner by that many scales, as the user's change.
void StepLinkedSpinner(HWND spinner, int steps);

// A value typed into the spinner's linked edit field, taken as the user's change.
void TakeTypedSpinnerValue(HWND spinner, double value);

// A window procedure around `Handle` that lets no exception unwind into the system's frames.
template <LRESULT (*Handle)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK NoThrowWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    return Handle(hwnd, msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// Sends one of the CC_ messages to the control's parent.
void NotifyParent(HWND control, UINT msg, WORD high = 0);
