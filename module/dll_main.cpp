#include <windows.h>
#include <commctrl.h>

#include "custom_controls.h"
#include "module_instance.h"

HINSTANCE moduleInstance = nullptr;

namespace {
int controlsInitialized = 0;
}

// Whatever the reason of the call: the controls are set up once per process,
// on the first call, and never torn down.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  moduleInstance = instance;
  if (controlsInitialized) return TRUE;
  controlsInitialized = 1;
  InitCustomControls(moduleInstance);
  InitCommonControls();
  return TRUE;
}
