// The plug-in folder beside the benchmarks, loaded by `loader`: false, with the fault on the
// error stream after the benchmark's name, when it does not load.
#pragma once

#include <cstdio>

#include "exit_code.h"
#include "host_paths.h"
#include "plugin_loader.h"

inline bool LoadPlugins(PluginLoader& loader, const char* bench) {
  Failure failure;
  if (loader.LoadFolder(DefaultPluginFolder(), &failure)) return true;
  std::fprintf(stderr, "%s: %s\n", bench, failure.message.c_str());
  return false;
}
