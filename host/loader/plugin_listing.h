// The listing that `host plugins` prints: each loaded module with its classes, then each
// refused file with the reason.
#pragma once

#include <cstdio>
#include <string>

#include "exit_code.h"
#include "plugin_loader.h"

std::string DescribePlugins(const PluginLoader& loader);

// Loads the modules of `folder` into loader and prints their listing to out; false with
// *failure set when the folder cannot be read. Refused modules are listed, not fatal.
[[nodiscard]] bool LoadAndListPlugins(PluginLoader& loader, const std::string& folder, FILE* out,
                                      Failure* failure);
