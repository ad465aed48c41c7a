#include <windows.h>

#include "custom_controls.h"
#include "stdmaps_instance.h"

HINSTANCE stdmapsInstance = nullptr;

namespace {
char stringBuffer[256];
bool controlsInitialized = false;
}  // namespace

// Its rollups use the host's custom controls, set up once per process on the first call;
// whatever the reason of a call, the module learns its instance, for its resources.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  stdmapsInstance = instance;
  if (!controlsInitialized) {
    controlsInitialized = true;
    InitCustomControls(instance);
  }
  return TRUE;
}

const char* GetString(int id) {
  if (!stdmapsInstance) return nullptr;
  if (LoadStringA(stdmapsInstance, static_cast<UINT>(id), stringBuffer, sizeof stringBuffer) == 0)
    return nullptr;
  return stringBuffer;
}
