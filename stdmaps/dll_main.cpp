#include <windows.h>

#include "module_instance.h"

HINSTANCE stdmapsInstance = nullptr;

namespace {
char stringBuffer[256];
}

// The module shows no panels of its own, so it needs no controls set up: it only learns its
// instance, for its string table.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  stdmapsInstance = instance;
  return TRUE;
}

const char* GetString(int id) {
  if (!stdmapsInstance) return nullptr;
  if (LoadStringA(stdmapsInstance, static_cast<UINT>(id), stringBuffer, sizeof stringBuffer) == 0)
    return nullptr;
  return stringBuffer;
}
