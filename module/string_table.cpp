/*
 * Loads module strings by id into one static buffer, cutting texts longer than 255 characters.
 */
#include "string_table.h"

#include <windows.h>

#include "module_instance.h"

namespace {
char buffer[256];
}

const char* GetString(int id) {
  if (!moduleInstance) return nullptr;
  if (LoadStringA(moduleInstance, static_cast<UINT>(id), buffer, sizeof buffer) == 0) return nullptr;
  return buffer;
}
