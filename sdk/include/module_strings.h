// Texts that a module keeps in its string table, loaded by the host.
#pragma once

#include <windows.h>

#include "cstr.h"

// String `id` of `module`'s string table; empty when the module has none.
UTIL_API CStr LoadModuleString(HINSTANCE module, int id);
