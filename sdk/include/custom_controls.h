// The host's custom controls: window classes that rollup dialog templates name
// by class. InitCustomControls registers them once, as global classes of
// core.dll, so that a template in any module can use them.
#pragma once

#include <windows.h>

#include "sdk_export.h"

#define CUSTBUTTON_CLASS "CustButton"
#define CUSTEDIT_CLASS "CustEdit"
#define SPINNER_CLASS "SpinnerControl"

// Sent to the parent of a spinner when its button is released; the low word of
// wParam is the spinner's control id.
#define CC_SPINNER_BUTTONUP (WM_USER + 602)

// Registers the control classes; `module` is the caller's instance. Later calls
// find them registered and do nothing more.
CORE_API void InitCustomControls(HINSTANCE module);
// How often InitCustomControls has been called in this process.
CORE_API int CustomControlsInitCalls();
