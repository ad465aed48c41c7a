// The host's custom controls: window classes that rollup dialog templates name
// by class. InitCustomControls registers them once, as global classes of
// core.dll, so that a template in any module can use them.
//
// - CustButton: a push button showing its window text; a click reaches the
//   parent as WM_COMMAND / BN_CLICKED.
// - CustEdit: a one-line edit field that commits its text on Enter or when it
//   loses the focus. Text that does not parse as the field's kind of value is
//   refused: the field beeps and shows its last accepted text again. Linked to a
//   spinner, an accepted value goes to the spinner (which keeps it in range and
//   reports it as a change); otherwise the parent gets CC_EDIT_COMMIT.
// - SpinnerControl: two arrows. A click on an arrow steps the value by the
//   scale; a press followed by vertical motion drags it by the scale a pixel
//   (upwards increases). The wheel steps one scale a notch, Page Up and Page Down
//   ten, the up and down arrows one, on the spinner or on its linked edit field;
//   each such step is reported as a click's: the change, then the release. The
//   value stays within the limits. The parent hears of each change, of the press
//   and of the release of the button. A value typed into the linked edit field is
//   reported as a step is, the change and then the release: the release ends every
//   finished change, whether dragged, stepped or typed.
//
// - ColorSwatch: a colour, stored linear and shown in sRGB. A click (or Space, or
//   Enter) opens the system's colour dialog on it; choosing another colour there
//   sets the swatch to it, its alpha kept, and tells the parent CC_COLOR_CHANGE.
//   The dialog has 8 bits a channel and no alpha, so OK on the colour it opened
//   with, or Cancel, changes nothing: a value above 1 or an alpha stays.
//
// Every message to the parent carries the control's id in LOWORD(wParam) and
// its window in lParam. A change made through the Set functions below tells
// the parent nothing, so that a parent refreshing a control from its data never
// hears its own refresh as an edit.
#pragma once

#include <windows.h>

#include "color.h"
#include "sdk_export.h"

#define CUSTBUTTON_CLASS "CustButton"
#define CUSTEDIT_CLASS "CustEdit"
#define SPINNER_CLASS "SpinnerControl"
#define COLORSWATCH_CLASS "ColorSwatch"

// The spinner's value changed; HIWORD(wParam) is TRUE while the button is held.
#define CC_SPINNER_CHANGE (WM_USER + 600)
#define CC_SPINNER_BUTTONDOWN (WM_USER + 601)
// A change is finished: the spinner's button was released, after a drag, a step or neither,
// or a step of the keys or the wheel, or a value typed into the linked edit field, was taken.
#define CC_SPINNER_BUTTONUP (WM_USER + 602)
// A CustEdit that no spinner is linked to accepted its text.
#define CC_EDIT_COMMIT (WM_USER + 610)
// The user chose another colour for a ColorSwatch.
#define CC_COLOR_CHANGE (WM_USER + 620)

// Registers the control classes; `module` is the caller's instance. Later calls
// find them registered and do nothing more.
CORE_API void InitCustomControls(HINSTANCE module);

// What a spinner's value is and how it moves. An integer spinner rounds every
// value to the nearest whole number.
struct SpinnerSettings {
  float low, high;
  float scale;  // one step of the arrows, and the change a pixel of dragging
  BOOL integer;
};

// Each returns FALSE (or 0) when `spinner` is not a live SpinnerControl.
CORE_API BOOL SetSpinnerSettings(HWND spinner, const SpinnerSettings& settings);
// The value, kept within the limits; the linked edit field shows it.
CORE_API BOOL SetSpinnerValue(HWND spinner, float value);
CORE_API float GetSpinnerValue(HWND spinner);
// Links `edit` (a CustEdit, or null to unlink) to the spinner: the field shows
// the spinner's value and hands typed values to it.
CORE_API BOOL LinkSpinnerToEdit(HWND spinner, HWND edit);

// FALSE (or transparent black) when `swatch` is not a live ColorSwatch.
CORE_API BOOL SetSwatchColor(HWND swatch, const AColor& color);
CORE_API AColor GetSwatchColor(HWND swatch);
// The face of a swatch for a linear colour: each channel clamped to 0..1, encoded as sRGB
// and rounded to 8 bits; and the linear colour of such a face, with `alpha`.
CORE_API COLORREF SwatchDisplayColor(const AColor& linear);
CORE_API AColor SwatchLinearColor(COLORREF shown, float alpha);

enum CustEditKind { CUSTEDIT_TEXT, CUSTEDIT_INT, CUSTEDIT_FLOAT };
CORE_API BOOL SetCustEditKind(HWND edit, CustEditKind kind);
// Parses `text` as the kind of value: the whole text but surrounding blanks must
// be one number. TRUE with *value set when it does.
CORE_API BOOL ParseCustEditValue(const char* text, CustEditKind kind, double* value);
// How a value is shown: integers plainly, other values with up to three
// decimals and at least one ("0.75", "1.0").
CORE_API void FormatSpinnerValue(double value, BOOL integer, char* text, int size);

// A three-dimensional frame of one pixel on the edges of `rect`: raised (light
// above and left, dark below and right), or sunken when `in` is TRUE.
CORE_API void Rect3D(HDC hdc, const RECT& rect, BOOL in);
