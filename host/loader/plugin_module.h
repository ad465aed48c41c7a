// One plug-in module that the host has loaded and keeps loaded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ClassDesc;

struct PluginModule {
  std::string fileName;  // as found in the folder, e.g. "orvanti.dlt"
  std::string path;      // full path it was loaded from
  HMODULE handle = nullptr;
  std::string description;  // LibDescription()
  unsigned long version = 0;
  bool canAutoDefer = false;
  std::vector<ClassDesc*> classes;  // in LibClassDesc order, all non-null
};
