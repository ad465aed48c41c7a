// Pictures of windows as they are on the screen, read back with BitBlt from
// the window's device context (which, unlike PrintWindow, shows the child
// controls as they were drawn).
#pragma once

#include <windows.h>

#include "png_file.h"

// The client area of `hwnd` as RGB bytes. False when the window or its pixels cannot be had.
bool CaptureWindow(HWND hwnd, Picture8* picture);
