// The module's instance handle, as the system last passed it to DllMain; null until the
// first call. GetString loads a text of the module's string table.
#pragma once

#include <windows.h>

extern HINSTANCE stdmapsInstance;

// String `id` of the module's string table, in one buffer shared by every call: the text
// holds until the next call. Null before DllMain or when the table has no such string.
const char* GetString(int id);
