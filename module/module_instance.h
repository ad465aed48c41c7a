// The module's instance handle, as the system last passed it to DllMain; null
// until the first call.
#pragma once

#include <windows.h>

extern HINSTANCE moduleInstance;
