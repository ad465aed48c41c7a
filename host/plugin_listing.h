// The listing that `host plugins` prints: each loaded module with its classes, then each
// refused file with the reason.
#pragma once

#include <cstdio>
#include <string>

#include "plugin_loader.h"

std::string DescribePlugins(const PluginLoader& loader);

// Loads the modules of `folder` and prints their listing to out. Returns the exit code: 0 when
// the folder could be read (refused modules are listed, not fatal), else 2 after an error on err.
int ListPlugins(const std::string& folder, FILE* out, FILE* err);
