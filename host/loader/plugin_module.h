// One plug-in module that the host has loaded and keeps loaded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ClassDesc;

// A text that a module gave (its description, a class name), as the host shows and keeps it:
// "(none)" for a null or empty one, which would otherwise leave a label with nothing after it.
inline std::string TextOrNone(const char* text) {
  return text == nullptr || *text == '\0' ? "(none)" : text;
}

struct PluginModule {
  std::string fileName;  // as found in the folder, e.g. "orvanti.dlt"
  std::string path;      // full path it was loaded from
  HMODULE handle = nullptr;
  std::string description;  // LibDescription()
  unsigned long version = 0;
  bool canAutoDefer = false;
  std::vector<ClassDesc*> classes;  // in LibClassDesc order, all non-null
};
